// The online update against real servers on loopback: Python's http.server
// and pyftpdlib serve an update information file and signed program files;
// the real brimwell-updater installs them.
#include "Servers.h"

#include "common/FileIo.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "support/UpdateSigning.h"
#include "update/Corvane.h"
#include "update/InstallInfo.h"
#include "update/Installer.h"
#include "update/UpdateSettings.h"

#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// Answers every question as told and records what was shown and asked.
class RecordingObserver : public CorvaneObserver {
public:
    // The caption comes first, so a message shown with caption "Corvane" is recorded as "Corvane:
    // <text>", the form every expected message in these tests uses.
    void ShowMessage(const std::string& text, const std::string& caption, Icon) override
    {
        shown.push_back(caption + ": " + text);
    }
    // Only the cancel confirmation, recognised by its opening words, gets confirmCancel; every
    // other question gets `answer`.
    bool Ask(const std::string& text, const std::string&, Buttons) override
    {
        asked.push_back(text);
        return text.starts_with("The update is not complete") ? confirmCancel : answer;
    }
    // Keeps the last count done, the largest count expected and the last counter text; tests check
    // them after the download, e.g. maxExpected 100000 for readme.txt.
    void ProgressBar(std::int64_t done, std::int64_t expected, const std::string& counter, const std::string&) override
    {
        lastDone = done;
        maxExpected = std::max(maxExpected, expected);
        lastCounter = counter;
    }
    // Log-in questions go into the same list as the other questions, so their order relative to
    // the upgrade question can be checked.
    std::optional<Credentials> AskLogin(bool proxy, const std::string& host) override
    {
        asked.push_back((proxy ? "log-in for the proxy " : "log-in for ") + host);
        return login;
    }
    // Polled during a download against the last progress count. endAfterBytes gives Now on every
    // poll once it is passed; cancelAfterBytes gives Asked once and then disarms itself, so a
    // declined confirmation is not asked again. For example, with 20000 the first poll after 20001
    // bytes answers Asked and later polls answer None.
    CancelRequest Cancelled() override
    {
        if (endAfterBytes >= 0 && lastDone > endAfterBytes)
            return CancelRequest::Now;
        if (cancelAfterBytes >= 0 && lastDone > cancelAfterBytes) {
            cancelAfterBytes = -1;
            return CancelRequest::Asked;
        }
        return CancelRequest::None;
    }
    // The updater command is recorded, not run, so the test process itself keeps going.
    void Quit(const std::vector<std::string>& updater) override { quitWith = updater; }

    std::vector<std::string> shown, asked;
    std::optional<Credentials> login;
    bool answer = true;
    bool confirmCancel = true;
    // A negative threshold switches that kind of cancelling off.
    std::int64_t lastDone = 0, maxExpected = 0, cancelAfterBytes = -1, endAfterBytes = -1;
    std::string lastCounter;
    std::vector<std::string> quitWith;
};

// A check as the program runs one: a newer version found is installed.
void CheckAndInstall(TvxCorvane& c, bool reportNoUpdate)
{
    // Installs only when an offer came back and it is newer, using the server description that
    // came with the offer.
    if (const auto offer = c.Check(reportNoUpdate); offer && offer->Newer)
        c.Install(offer->Server);
}

// A version newer than the one the project builds, whatever its VERSION.
std::string NewerThanTheProject()
{
    // Only the leading number of the version counts: "3" gives "4.0", and "1.4.2" is read as 1 and
    // gives "2.0".
    return std::to_string(std::stoi(BRIMWELL_PROJECT_VERSION) + 1) + ".0";
}

std::vector<std::string> Entries(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code overload a missing folder gives no entries and no exception, so a
    // temporary folder that was never created reads as empty.
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class OnlineUpdate : public ::testing::Test {
protected:
    // The app folder starts with the two old files that OldProgramWhole() checks, and each test
    // gets its own temporary folder.
    OnlineUpdate()
    {
        fs::create_directories(app);
        fs::create_directories(site);
        fs::create_directories(data);  // the program's data folder exists before any check
        std::ofstream(app / "brimwell") << "old program";
        std::ofstream(app / "readme.txt") << "old readme";
    }

    // The files offered, signed unless told otherwise, and the information file.
    void Publish(const std::string& version, const std::string& date = "2008-01-02 03:04:05",
                 const std::string& protocol = "http://")
    {
        // Each file is written with its signature beside it as "<name>.sig"; readme.txt is
        // announced as 100000 bytes and brimwell as 0.
        signer.writeSigned(site / "brimwell", "new program");
        signer.writeSigned(site / "readme.txt", std::string(100000, 'r'));  // several blocks
        server.ServerFiles = {{"brimwell", 0, TargetDir::tdApp, ""}, {"readme.txt", 100000, TargetDir::tdApp, ""}};
        server.Protocol = protocol;
        server.FilePath = protocol == "file://" ? site.string() + "/" : host() + "/";
        server.VersionNumber = version;
        server.VersionDate = date;
        server.UpgradeMsg = "Faster checks.";
        // The information file is re-signed after every change to `server`; a test that edits
        // `server` without calling Republish leaves a signature that no longer matches.
        Republish();
    }
    // The information file, signed as the maker signs it.
    void Republish() { signer.writeSigned(site / "update_01.inf", WriteServerInfo(server)); }
    // Each key byte becomes two lowercase hexadecimal digits, high half first, so byte 0x3c gives
    // "3c"; the CLI takes the key in this form.
    std::string KeyHex() const
    {
        std::string hex;
        for (unsigned char c : signer.publicKey())
            hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
        return hex;
    }

    void Serve()
    {
        // Python's http.server serves the site on loopback and logs requests to http.log, which
        // tests search for "GET /brimwell" to tell whether a program file was downloaded.
        port = test::FreePort();
        http = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", site.string(),
            std::to_string(port)}, dir / "http.log");
        ASSERT_TRUE(test::WaitForPort(port));
    }
    // The same site behind a Basic log-in.
    void ServeWithLogin(const std::string& user, const std::string& password)
    {
        // The same site served by update_http.py, which answers 401 until this user and password
        // are sent.
        port = test::FreePort();
        http = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", BRIMWELL_INTEGRATION_DIR "/update_http.py", "site", std::to_string(port),
            site.string(), user, password}, dir / "http.log");
        ASSERT_TRUE(test::WaitForPort(port));
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    std::unique_ptr<TvxCorvane> Component()
    {
        // The installed version is 2.21 from 2007-11-03 20:05:26, the source is this test's
        // server, and only files signed with this test's key are accepted. With WaitForUpdater on,
        // the replaced files are in place as soon as CheckAndInstall returns; WriteLog makes
        // cv.log in the data folder.
        UpdateOptions o(data, app);
        o.URLPath = host();
        o.VersionNumber = "2.21";
        o.VersionDate = "2007-11-03 20:05:26";
        o.PublicKey = signer.publicKey();
        o.UpdaterPath = BRIMWELL_UPDATER;
        o.WaitForUpdater = true;
        o.RestartProgram = false;
        o.WriteLog = true;
        o.ReportMissingFiles = true;
        return std::make_unique<TvxCorvane>(observer, std::move(o));
    }

    bool OldProgramWhole() const
    {
        return ReadFileBytes(app / "brimwell") == "old program" && ReadFileBytes(app / "readme.txt") == "old readme";
    }

    test::TempDir dir;
    fs::path app = dir / "app", site = dir / "site", data = dir / "data";
    test::UpdateSigner signer;
    TcvServer server;
    RecordingObserver observer;
    int port = 0;
    std::unique_ptr<test::ChildProcess> http;
};

TEST_F(OnlineUpdate, NewerVersionIsInstalledAndRecordedAtTheNextStart)
{
    Serve();
    Publish("2.30");
    auto c = Component();
    CheckAndInstall(*c, false);
    EXPECT_EQ(c->LastError(), "");
    // Two questions: whether to update, then the prompt before installation.
    ASSERT_EQ(observer.asked.size(), 2u);
    EXPECT_EQ(observer.asked[0], "A newer version of this software was released.\nFaster checks.\n"
                                 "Do you want to update your version with the latest one?");
    EXPECT_EQ(observer.asked[1], "The update downloaded successfully. Press OK to complete installation.");
    EXPECT_EQ(observer.maxExpected, 100000) << "the announced size";
    EXPECT_EQ(observer.lastCounter, "Downloading file 2 of 2");
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "new program");
    EXPECT_EQ(ReadFileBytes(app / "readme.txt"), std::string(100000, 'r'));
    EXPECT_TRUE(ReadInstallInfo(c->InstallInfoPath()).Completed);
    const std::string log = ReadFileBytes(data / "cv.log");
    EXPECT_NE(log.find("Download of installation files completed successfully"), std::string::npos) << log;
    EXPECT_NE(log.find("Thread priority set to 1\r\n"), std::string::npos) << log;

    // A new component, as at the next program start, finds the completed install, records 2.30 as
    // the installed version, and removes the install information, the log and the downloads.
    auto next = Component();
    next->Start();
    EXPECT_EQ(next->VersionNumber(), "2.30");
    EXPECT_EQ(next->VersionDate(), "2008-01-02 03:04:05");
    EXPECT_EQ(UpdateSettings(data).Versions("update_01").CheckedVersion, "2.30");
    EXPECT_FALSE(fs::exists(next->InstallInfoPath()));
    EXPECT_FALSE(fs::exists(data / "cv.log"));
    EXPECT_EQ(Entries(next->TempFolder()), std::vector<std::string>{}) << "the downloads went with the install";
}

TEST_F(OnlineUpdate, LogInGivenOnceServesTheWholeUpdate)
{
    ServeWithLogin("maker", "s3cret");
    Publish("2.30");
    // One answer is enough for the information file and both program files, so only one log-in
    // question is recorded.
    observer.login = Credentials{"maker", "s3cret"};
    auto c = Component();
    CheckAndInstall(*c, false);
    EXPECT_EQ(c->LastError(), "");
    ASSERT_EQ(observer.asked.size(), 3u) << "the log-in once, then the upgrade and restart questions";
    EXPECT_EQ(observer.asked[0], "log-in for 127.0.0.1");
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "new program");

    // The next check asks again: nothing is kept.
    observer.asked.clear();
    // A fresh component asks again and nothing from the earlier log-in is reused: the wrong answer
    // ends the check with the server's 401.
    observer.login = Credentials{"maker", "wrong"};
    auto next = Component();
    CheckAndInstall(*next, true);
    EXPECT_EQ(observer.asked, std::vector<std::string>{"log-in for 127.0.0.1"});
    EXPECT_EQ(next->LastError(), "The server refused the log-in for http://" + host() + "/update_01.inf (401).");
}

TEST_F(OnlineUpdate, SameOrOlderVersionIsReportedOnlyWhenAsked)
{
    Serve();
    // None of these beats 2.21: "2.3" is older because parts are compared as numbers (3 < 21), and
    // in "2.20.9" the third part does not outweigh the lower second part.
    for (const char* offered : {"2.21", "2.3", "2.20.9"}) {
        Publish(offered);
        observer.shown.clear();
        auto c = Component();
        CheckAndInstall(*c, false);  // the silent start-up check
        EXPECT_EQ(observer.shown, std::vector<std::string>{}) << offered;
        CheckAndInstall(*c, true);  // the "Check" button
        EXPECT_EQ(observer.shown, std::vector<std::string>{"Corvane: A newer version of this software was not found."})
            << offered;
        EXPECT_FALSE(c->NewerFound());
    }
    EXPECT_TRUE(observer.asked.empty());
    EXPECT_TRUE(OldProgramWhole());
}

TEST_F(OnlineUpdate, ByDateComparesTheDates)
{
    Serve();
    // Compared by date only: one second after the installed date counts as newer, the same second
    // does not, and the offered "1.0" number is ignored.
    for (const auto& [date, newer] : {std::pair{"2007-11-03 20:05:27", true}, std::pair{"2007-11-03 20:05:26", false},
                                      std::pair{"2006-12-31 23:59:59", false}}) {
        Publish("1.0", date);
        observer.answer = false;  // decline: this test is about the question only
        auto c = Component();
        c->Options().CompareBy = VersionControl::byDate;
        CheckAndInstall(*c, false);
        EXPECT_EQ(c->NewerFound(), newer) << date;
    }
}

TEST_F(OnlineUpdate, DecliningDownloadsNothing)
{
    Serve();
    Publish("2.30");
    observer.answer = false;
    auto c = Component();
    CheckAndInstall(*c, true);
    // Only the upgrade question is asked, the temporary folder stays empty, and no program file is
    // requested from the server.
    EXPECT_EQ(observer.asked.size(), 1u);
    EXPECT_EQ(Entries(c->TempFolder()), std::vector<std::string>{});
    const std::string log = ReadFileBytes(dir / "http.log");
    EXPECT_EQ(log.find("GET /brimwell"), std::string::npos) << log;
    EXPECT_TRUE(OldProgramWhole());
}

TEST_F(OnlineUpdate, MissingFileStopsWith404AndDeletesTheDownloads)
{
    Serve();
    Publish("2.30");
    // gone.txt is listed but never written to the site, so its download gets a 404 after the other
    // files are fetched; those files must then be deleted.
    server.ServerFiles.push_back({"gone.txt", 0, TargetDir::tdApp, ""});
    Republish();
    auto c = Component();
    CheckAndInstall(*c, false);
    const std::string message = "Corvane: Error: 404 - File not found or inaccessible: http://" + host() + "/gone.txt";
    EXPECT_EQ(observer.shown, std::vector<std::string>{message});
    EXPECT_EQ(Entries(c->TempFolder()), std::vector<std::string>{});
    EXPECT_TRUE(OldProgramWhole());
}

TEST_F(OnlineUpdate, UnsignedOrWronglySignedFilesAreNotInstalled)
{
    Serve();
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* message;
    } cases[] = {
        {"missing signature", [&] { fs::remove(site / "readme.txt.sig"); },
         "The update was not installed: readme.txt is not signed (readme.txt.sig is missing)."},
        {"changed file", [&] { std::ofstream(site / "brimwell") << "evil program"; },
         "The update was not installed: brimwell: the signature does not match: the file was changed or not "
         "signed by the maker."},
        {"another key", [&] { test::UpdateSigner().writeSigned(site / "brimwell", "other program"); },
         "The update was not installed: brimwell: the signature does not match: the file was changed or not "
         "signed by the maker."},
    };
    for (const auto& k : cases) {
        // Publishing again restores every file and signature, so each case spoils only its own
        // file.
        Publish("2.30");
        k.spoil();
        observer.shown.clear();
        auto c = Component();
        CheckAndInstall(*c, false);
        EXPECT_EQ(observer.shown, std::vector<std::string>{std::string("Corvane: ") + k.message}) << k.name;
        EXPECT_EQ(Entries(c->TempFolder()), std::vector<std::string>{}) << k.name;
        EXPECT_TRUE(OldProgramWhole()) << k.name;
    }
}

TEST_F(OnlineUpdate, CancelledDownloadDeletesWhatItFetched)
{
    Serve();
    Publish("2.30");
    observer.cancelAfterBytes = 20000;  // inside the second file
    auto c = Component();
    CheckAndInstall(*c, false);
    // The second question is the cancel confirmation; confirming removes brimwell, which was
    // already fetched, as the log shows.
    ASSERT_EQ(observer.asked.size(), 2u);
    EXPECT_EQ(observer.asked[1], "The update is not complete. Are you sure you want to cancel?");
    EXPECT_EQ(c->LastError(), "Update cancelled by user.");
    EXPECT_EQ(Entries(c->TempFolder()), std::vector<std::string>{});
    const std::string log = ReadFileBytes(data / "cv.log");
    EXPECT_NE(log.find("Deleting: " + (c->TempFolder() / "brimwell").string()), std::string::npos) << log;
    EXPECT_TRUE(OldProgramWhole());
}

TEST_F(OnlineUpdate, CancelNotConfirmedGoesOn)
{
    Serve();
    Publish("2.30");
    observer.cancelAfterBytes = 20000;
    observer.confirmCancel = false;
    auto c = Component();
    CheckAndInstall(*c, false);
    // Declining the confirmation lets the download finish, so the third question is the prompt
    // before installation and readme.txt arrives whole.
    EXPECT_EQ(observer.asked.size(), 3u);
    EXPECT_EQ(c->LastError(), "");
    EXPECT_EQ(ReadFileBytes(app / "readme.txt"), std::string(100000, 'r'));
}

TEST_F(OnlineUpdate, EndingProgramStopsTheDownloadWithoutAsking)
{
    Serve();
    Publish("2.30");
    observer.endAfterBytes = 20000;
    auto c = Component();
    CheckAndInstall(*c, false);
    // Ending the program cancels without a confirmation; the downloads are deleted and no updater
    // starts.
    EXPECT_EQ(observer.asked.size(), 1u) << "only whether to update";
    EXPECT_EQ(c->LastError(), "Update cancelled by user.");
    EXPECT_EQ(Entries(c->TempFolder()), std::vector<std::string>{});
    EXPECT_FALSE(c->UpdaterLaunched());
    EXPECT_TRUE(OldProgramWhole());
}

// The program that is to be replaced starts the updater itself once it has
// saved its files; the component only hands it the command.
TEST_F(OnlineUpdate, ClosingProgramIsHandedTheUpdaterToStart)
{
    Serve();
    Publish("2.30");
    auto c = Component();
    // With CloseProgram on and no waiting, Quit is handed the updater's command line: the updater,
    // the program to replace, the install information file and fixed arguments. No file is
    // replaced before that command runs.
    c->Options().WaitForUpdater = false;
    c->Options().CloseProgram = true;
    c->Options().ProgramPath = app / "brimwell";
    CheckAndInstall(*c, false);
    EXPECT_EQ(c->LastError(), "");
    EXPECT_TRUE(c->UpdaterLaunched());
    EXPECT_EQ(observer.quitWith,
              (std::vector<std::string>{BRIMWELL_UPDATER, (app / "brimwell").string(), c->InstallInfoPath().string(),
                                        "0", "0", "1", "+", "+"}));
    EXPECT_TRUE(OldProgramWhole()) << "nothing replaced before the program ends";
    EXPECT_EQ(ReadInstallInfo(c->InstallInfoPath()).Files.size(), 2u);

    // An updater that cannot start is told while the program still runs.
    observer.quitWith.clear();
    observer.shown.clear();
    auto missing = Component();
    missing->Options().WaitForUpdater = false;
    missing->Options().CloseProgram = true;
    // An updater path with nothing there fails at launch: Quit is not called, the error is shown,
    // and only the install information file update_01.cvi stays in the temporary folder.
    missing->Options().UpdaterPath = dir / "no-updater";
    CheckAndInstall(*missing, false);
    EXPECT_TRUE(observer.quitWith.empty());
    EXPECT_FALSE(missing->UpdaterLaunched());
    EXPECT_EQ(observer.shown, std::vector<std::string>{"Corvane: Cannot start the updater " + (dir / "no-updater").string()
                                                       + ": No such file or directory."});
    EXPECT_EQ(Entries(missing->TempFolder()), std::vector<std::string>{"update_01.cvi"});
}

TEST_F(OnlineUpdate, InformationFileIsReadOnlyWhenSigned)
{
    Serve();
    const std::string unsigned_ = "The update information was not used: update_01.inf is not signed "
                                  "(update_01.inf.sig is missing).";
    const std::string changed = "The update information was not used: update_01.inf: the signature does not match: "
                                "the file was changed or not signed by the maker.";
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::string message;
    } cases[] = {
        {"missing signature", [&] { fs::remove(site / "update_01.inf.sig"); }, unsigned_},
        {"changed file", [&] {
             // The information file is rewritten with another version number but its old signature
             // is kept, so the signature no longer matches.
             server.VersionNumber = "9.99";
             std::ofstream(site / "update_01.inf", std::ios::binary) << WriteServerInfo(server);
         }, changed},
        {"another key", [&] { test::UpdateSigner().writeSigned(site / "update_01.inf", WriteServerInfo(server)); },
         changed},
    };
    for (const auto& k : cases) {
        Publish("2.30");
        k.spoil();
        for (const bool button : {false, true}) {  // the silent start-up check says it too, once
            observer.shown.clear();
            auto c = Component();
            CheckAndInstall(*c, button);
            EXPECT_EQ(observer.shown, std::vector<std::string>{"Corvane: " + k.message}) << k.name;
            EXPECT_EQ(c->LastError(), k.message) << k.name;
            EXPECT_FALSE(c->NewerFound()) << k.name;
            EXPECT_EQ(Entries(c->TempFolder()), std::vector<std::string>{}) << k.name;
        }
        // A rejected information file leads to no question of any kind.
        EXPECT_TRUE(observer.asked.empty()) << k.name;
    }
    const std::string log = ReadFileBytes(dir / "http.log");
    // No program file is requested when the information file is refused.
    EXPECT_EQ(log.find("GET /brimwell"), std::string::npos) << log;
    EXPECT_TRUE(OldProgramWhole());
}

TEST_F(OnlineUpdate, FilesNamedOutsideTheirFoldersAreRefused)
{
    Serve();
    const std::string notUsed = "The update information was not used: update_01.inf names ";
    const struct {
        TServerFile file;
        std::string message;
    } cases[] = {
        {{"../evil", 0, TargetDir::tdApp, ""}, notUsed + "the file \"../evil\", which is not a plain file name."},
        {{"..\\evil", 0, TargetDir::tdApp, ""}, notUsed + "the file \"..\\evil\", which is not a plain file name."},
        {{"brimwell", 0, TargetDir::tdApp, "..\\..\\etc"},
         notUsed + "the folder \"..\\..\\etc\", which is outside its destination."},
        {{"brimwell", 0, TargetDir::tdApp, "lib/../../x"},
         notUsed + "the folder \"lib/../../x\", which is outside its destination."},
        {{"brimwell", 0, TargetDir::tdApp, "/etc"}, notUsed + "the folder \"/etc\", which is outside its destination."},
        {{"brimwell", 0, TargetDir::tdApp, "C:\\Windows"},
         notUsed + "the folder \"C:\\Windows\", which is outside its destination."},
        {{"brimwell", 0, TargetDir::tdSystem, ""}, "The update cannot install brimwell into tdSystem."},
    };
    for (const auto& k : cases) {
        Publish("2.30");
        // The offered files are replaced by the single case file, then re-signed, so only the name
        // under test is wrong.
        server.ServerFiles = {k.file};
        Republish();
        observer.shown.clear();
        auto c = Component();
        CheckAndInstall(*c, true);
        EXPECT_EQ(observer.shown, std::vector<std::string>{"Corvane: " + k.message});
        EXPECT_EQ(Entries(c->TempFolder()), std::vector<std::string>{});
        EXPECT_TRUE(OldProgramWhole());
        // The test folder holds exactly these four entries afterwards, so nothing such as "evil"
        // or "x" was written beside them.
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"app", "data", "http.log", "site"}));
    }
}

TEST_F(OnlineUpdate, SubFolderInsideTheProgramFolderIsInstalled)
{
    Serve();
    Publish("2.30");
    // A folder given with a backslash is installed as nested folders under the program folder:
    // app/lib/plugins/brimwell.
    server.ServerFiles = {{"brimwell", 0, TargetDir::tdApp, "lib\\plugins"}};
    Republish();
    auto c = Component();
    CheckAndInstall(*c, false);
    EXPECT_EQ(c->LastError(), "");
    EXPECT_EQ(ReadFileBytes(app / "lib" / "plugins" / "brimwell"), "new program");
}

TEST_F(OnlineUpdate, ExternalSetupRunsWithItsParameters)
{
    Serve();
    Publish("2.30");
    // The signed setup script writes its own arguments to "ran", so the file shows that it ran and
    // with which parameters.
    signer.writeSigned(site / "setup.sh", "#!/bin/sh\necho \"$@\" > \"" + (dir / "ran").string() + "\"\n");
    server.ServerFiles = {{"setup.sh", 0, TargetDir::tdTempDir, ""}};
    server.UpgradeMethod = UpgradeMethod::umUseExternalSetup;
    server.ExeFile = "setup.sh";
    server.ExtractParams = "--quiet --to x";
    Republish();
    auto c = Component();
    CheckAndInstall(*c, false);
    EXPECT_EQ(c->LastError(), "");
    // The setup's exit code is reported as the updater's, and the new version is recorded at once
    // rather than at the next start.
    EXPECT_EQ(c->UpdaterExitCode(), 0);
    EXPECT_EQ(ReadFileBytes(dir / "ran"), "--quiet --to x\n");
    EXPECT_TRUE(ReadInstallInfo(c->InstallInfoPath(), true).Completed);
    EXPECT_EQ(c->VersionNumber(), "2.30");
}

// The setup program is run only when it is one of the update's signed
// files: any other file of that name (left in the folder by anyone) is not.
TEST_F(OnlineUpdate, ExternalSetupThatIsNotASignedFileDoesNotRun)
{
    Serve();
    Publish("2.30");
    signer.writeSigned(site / "setup.sh", "#!/bin/sh\necho signed > \"" + (dir / "ran").string() + "\"\n");
    server.ServerFiles = {{"setup.sh", 0, TargetDir::tdTempDir, ""}};
    server.UpgradeMethod = UpgradeMethod::umUseExternalSetup;
    server.ExeFile = "other.sh";
    Republish();
    auto c = Component();
    // An executable other.sh is placed in the temporary folder before the check; the information
    // file names it as the setup program but does not list it among the signed files.
    fs::create_directories(c->TempFolder());
    const fs::path planted = c->TempFolder() / "other.sh";
    std::ofstream(planted) << "#!/bin/sh\necho planted > \"" << (dir / "ran").string() << "\"\n";
    fs::permissions(planted, fs::perms::owner_all);
    CheckAndInstall(*c, true);
    EXPECT_EQ(observer.shown, std::vector<std::string>{"Corvane: The update information was not used: update_01.inf "
                                                       "names the setup program \"other.sh\", which is not one of "
                                                       "its signed files."});
    // Neither script ran: "ran" would exist if either had.
    EXPECT_FALSE(fs::exists(dir / "ran"));
    EXPECT_FALSE(c->UpdaterLaunched());
}

// A sub-folder below the program folder that is a symbolic link leads
// elsewhere: nothing is written through it, by the program or the updater.
TEST_F(OnlineUpdate, SubFolderThatIsALinkIsNotWrittenThrough)
{
    Serve();
    Publish("2.30");
    fs::create_directories(dir / "outside");
    // app/lib is a link to a folder outside the program folder; the single file is sent into
    // "lib".
    fs::create_directory_symlink(dir / "outside", app / "lib");
    server.ServerFiles = {{"brimwell", 0, TargetDir::tdApp, "lib"}};
    Republish();
    auto c = Component();
    CheckAndInstall(*c, false);
    EXPECT_EQ(c->LastError(), "The update cannot install brimwell into tdApp \\ lib: " + (app / "lib").string()
                                  + " is a symbolic link.");
    EXPECT_FALSE(c->UpdaterLaunched());
    EXPECT_EQ(Entries(dir / "outside"), std::vector<std::string>{});

    // The updater, handed such a file all the same, refuses it too.
    signer.writeSigned(dir / "copy", "new program");
    const fs::path info = dir / "install.inf";
    WriteInstallInfo(info, {"2.30", "2008-01-02", {{(dir / "copy").string(), (app / "lib" / "brimwell").string()}}, {}, false});
    std::ostringstream err;
    EXPECT_EQ(RunUpdater({(app / "brimwell").string(), info.string(), "0", "0", "0", "+", "+"}, err), 1);
    EXPECT_NE(err.str().find((app / "lib").string() + " is a symbolic link"), std::string::npos) << err.str();
    EXPECT_EQ(Entries(dir / "outside"), std::vector<std::string>{});
    EXPECT_TRUE(OldProgramWhole());
}

TEST_F(OnlineUpdate, ReplacementFailingHalfwayLeavesTheOldProgramWhole)
{
    Serve();
    Publish("2.30");
    // An owner-read-only readme.txt makes the replacement fail partway; the updater exits with 1
    // and both old files read as before.
    fs::permissions(app / "readme.txt", fs::perms::owner_read);
    auto c = Component();
    CheckAndInstall(*c, false);
    EXPECT_TRUE(c->UpdaterLaunched());
    EXPECT_EQ(c->UpdaterExitCode(), 1);
    EXPECT_TRUE(OldProgramWhole());
    EXPECT_FALSE(ReadInstallInfo(c->InstallInfoPath()).Completed);

    // An incomplete install is not recorded as the installed version at the next start.
    auto next = Component();
    next->Start();
    EXPECT_EQ(next->VersionNumber(), "2.21") << "an update that did not complete is not recorded";
}

TEST_F(OnlineUpdate, FtpServerServesTheUpdate)
{
    port = test::FreePort();
    // The FTP server is kept in the `http` member so the fixture owns it like the web server.
    http = std::make_unique<test::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-d", site.string()},
        dir / "ftp.log");
    ASSERT_TRUE(test::WaitForPort(port));
    Publish("2.30", "2008-01-02 03:04:05", "ftp://");
    auto c = Component();
    c->Options().Protocol = URLProtocol::pFTP;
    c->Options().URLPath = host();
    CheckAndInstall(*c, false);
    EXPECT_EQ(c->LastError(), "");
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "new program");

    fs::remove(site / "update_01.inf");
    auto again = Component();
    again->Options().Protocol = URLProtocol::pFTP;
    again->Options().URLPath = host();
    CheckAndInstall(*again, true);
    EXPECT_EQ(again->LastError(), "Error: 404 - File not found or inaccessible: ftp://" + host() + "/update_01.inf");
}

TEST_F(OnlineUpdate, LocalFolderSourceIsCopied)
{
    // No server is started: the information file and program files are read straight from the site
    // folder.
    Publish("2.30", "2008-01-02 03:04:05", "file://");
    auto c = Component();
    c->Options().Protocol = URLProtocol::pFILE;
    c->Options().URLPath = site.string();
    CheckAndInstall(*c, false);
    EXPECT_EQ(c->LastError(), "");
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "new program");
}

TEST_F(OnlineUpdate, NoSourceConfiguredCallsNobody)
{
    auto c = Component();
    // An empty source fails before any server is contacted; only the button check reports it.
    c->Options().URLPath = "";
    CheckAndInstall(*c, true);
    EXPECT_EQ(observer.shown, std::vector<std::string>{"Corvane: No update source is configured."});
    CheckAndInstall(*c, false);
    EXPECT_EQ(observer.shown.size(), 1u) << "the start-up check says nothing";
}

TEST_F(OnlineUpdate, PackageManagedProgramIsToldWhereToUpdate)
{
    Serve();
    Publish("2.30");
    // With no write permission on the program folder for anyone, a newer version is reported with
    // advice to use the package manager and no question is asked.
    fs::permissions(app, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                             | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    auto c = Component();
    CheckAndInstall(*c, false);
    EXPECT_TRUE(c->NewerFound());
    ASSERT_EQ(observer.shown.size(), 1u);
    EXPECT_NE(observer.shown[0].find("update it through the package manager"), std::string::npos);
    EXPECT_TRUE(observer.asked.empty());
    // Write permission is restored before the old files are checked.
    fs::permissions(app, fs::perms::owner_all);
    EXPECT_TRUE(OldProgramWhole());
}

TEST_F(OnlineUpdate, CliReportsInstalledAndOfferedVersions)
{
    Serve();
    const test::TempDir home;
    // The installed version is the project's; the offered one is compared with it.
    const std::string installed = BRIMWELL_PROJECT_VERSION;
    // The CLI compares each offer with the project's version; its JSON gives both versions and
    // whether the offer is newer. The separate home folder keeps the CLI's settings away from the
    // fixture's data folder.
    for (const auto& [offered, newer] :
         {std::pair{NewerThanTheProject(), true}, std::pair{installed, false}, std::pair{std::string("0.9"), false}}) {
        Publish(offered);
        const auto r = test::RunCli(
            home, {"update", "--check", "--json", "--url", "http://" + host() + "/", "--public-key", KeyHex()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out),
                  (nlohmann::json{{"installed", installed}, {"offered", offered}, {"newer", newer}}));
    }
    // Without --json the last offer, 0.9, is reported as one line of text.
    const auto text = test::RunCli(
        home, {"update", "--check", "--url", "http://" + host() + "/update_01.inf", "--public-key", KeyHex()});
    EXPECT_EQ(text.out, "installed " + installed + ", offered 0.9: not newer\n");
}

TEST_F(OnlineUpdate, CliUsesTheConfiguredSourceAndSaysWhenThereIsNone)
{
    Serve();
    Publish(NewerThanTheProject());
    const test::TempDir home;
    const auto none = test::RunCli(home, {"update", "--check"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "brimwell-cli update: No update source is configured.\n");
    // A bare folder and a whole address are both sources; another scheme is refused and
    // leaves the source as it was.
    for (const std::string& source : {host(), "http://" + host() + "/", "http://" + host() + "/update_01.inf"}) {
        // Each form of source is saved in the CLI's home and used by the next --check.
        ASSERT_EQ(test::RunCli(home, {"update", "--set-url", source}).exitCode, 0) << source;
        const auto r = test::RunCli(home, {"update", "--check", "--public-key", KeyHex()});
        EXPECT_EQ(r.out, "installed " BRIMWELL_PROJECT_VERSION ", offered " + NewerThanTheProject() + ": newer\n")
            << source << ": " << r.err;
    }
    // A gopher address is refused with exit code 2 and the saved source stays usable: the
    // following check still exits with 0.
    const auto gopher = test::RunCli(home, {"update", "--set-url", "gopher://" + host() + "/"});
    EXPECT_EQ(gopher.exitCode, 2);
    EXPECT_NE(gopher.err.find("--set-url needs an http://"), std::string::npos) << gopher.err;
    EXPECT_EQ(test::RunCli(home, {"update", "--check", "--public-key", KeyHex()}).exitCode, 0);

    fs::remove(site / "update_01.inf");
    // The download error comes before any signature check, so no key is needed to get the 404.
    const auto missing = test::RunCli(home, {"update", "--check"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Error: 404 - File not found or inaccessible: http://" + host() + "/update_01.inf"),
              std::string::npos) << missing.err;
}

TEST_F(OnlineUpdate, CliInstallRefusesFilesNotSignedWithTheBuiltInKey)
{
    Serve();
    // Without --public-key the CLI checks with its own key, so the information file is refused and
    // nothing is left in the home's update folder.
    Publish("2.30");  // signed with a key of this test's own, not the program's
    const test::TempDir home;
    const auto r = test::RunCli(home, {"update", "--install", "--url", "http://" + host() + "/", "--app-dir",
                                       app.string(), "--updater", BRIMWELL_UPDATER});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The update information was not used: update_01.inf: "), std::string::npos) << r.err;
    EXPECT_TRUE(OldProgramWhole());
    EXPECT_EQ(Entries(home / "update"), std::vector<std::string>{});

    // A key of the wrong length is rejected as a usage error, exit code 2.
    const auto badKey = test::RunCli(home, {"update", "--check", "--url", "http://" + host() + "/", "--public-key",
                                            "12ab"});
    EXPECT_EQ(badKey.exitCode, 2);
    EXPECT_NE(badKey.err.find("--public-key needs 64 hexadecimal digits"), std::string::npos) << badKey.err;
}

TEST_F(OnlineUpdate, CliInstallsWithTheKeyItIsGiven)
{
    Serve();
    Publish("2.30");
    const test::TempDir home;
    // With this test's key the install goes through the real updater, which reports its progress
    // on standard error.
    const auto r = test::RunCli(home, {"update", "--install", "--url", "http://" + host() + "/", "--public-key",
                                       KeyHex(), "--app-dir", app.string(), "--updater", BRIMWELL_UPDATER});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Installed version 2.30.\n");
    EXPECT_NE(r.err.find("brimwell-updater: Installing file 2 of 2\n"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "new program");
    EXPECT_EQ(ReadFileBytes(app / "readme.txt"), std::string(100000, 'r'));
}

}  // namespace
}  // namespace brimwell
