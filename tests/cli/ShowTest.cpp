// brimwell-cli show: the viewer's four views from a shell.
#include "common/Text.h"
#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <regex>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// A multipart message with two parts: a koi8-r HTML part holding an image source and a link, and a
// plain-text attachment whose filename starts with "../". The rows in EachViewOfAMessageFile
// expect the koi8-r bytes in the paragraph to come out as UTF-8 text.
const char* const kHtmlWithAttachment =
    "From: Ann <ann@example.org>\r\nSubject: offer\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=B\r\n\r\n"
    "--B\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n"
    "<p>\xF0\xD2\xC9\xD7\xC5\xD4</p><img src=\"http://t.example/p.gif\"><a href=http://example.com/>go</a>\r\n"
    "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"../evil.txt\"\r\n\r\n"
    "payload\r\n--B--\r\n";

class ShowTest : public testing::Test {
protected:
    test::TempDir dir;
    // The message file lies beside dir rather than inside it, named after dir plus ".eml", so
    // TearDown removes it. dir must stay declared above file: members are built in declaration
    // order, and file's initializer reads dir.path().
    fs::path file = dir.path().parent_path() / (dir.path().filename().string() + ".eml");

    // Every test starts from the message above; a test that needs another message overwrites the
    // file in its own body.
    void SetUp() override { test::WriteFile(file, kHtmlWithAttachment); }
    void TearDown() override { fs::remove(file); }
    // Puts the show subcommand in front, so each test passes only show's own arguments; RunCli
    // runs the command with dir.
    test::CliResult show(std::vector<std::string> args)
    {
        args.insert(args.begin(), "show");
        return test::RunCli(dir, args);
    }
};

TEST_F(ShowTest, EachViewOfAMessageFile)
{
    struct Row {
        const char* view;
        const char* expected;  // what the output holds
    };
    // Text and decode both reduce the HTML to text, with the link's address on its own line before
    // the link text. The html view keeps the markup but renames the image's src to srcx and adds
    // target=_blank to the link. The raw view starts with the headers as stored, CR LF intact.
    const Row rows[] = {
        {"text", "\u041f\u0440\u0438\u0432\u0435\u0442\r\nhttp://example.com/\r\ngo\n"},  // StripHTML is on
        {"decode", "\u041f\u0440\u0438\u0432\u0435\u0442\r\nhttp://example.com/\r\ngo\n"},
        {"html", "<img srcx=\"http://t.example/p.gif\"><a target=_blank  href=http://example.com/>go</a>"},
        {"raw", "From: Ann <ann@example.org>\r\nSubject: offer\r\n"},
    };
    // For every view the run must exit 0, its output must contain the row's piece, and the output
    // must be valid UTF-8 even though the source charset is koi8-r.
    for (const Row& row : rows) {
        const test::CliResult r = show({file.string(), "--view", row.view});
        ASSERT_EQ(r.exitCode, 0) << row.view << ": " << r.err;
        EXPECT_NE(r.out.find(row.expected), std::string::npos) << row.view << ": " << r.out;
        EXPECT_TRUE(IsValidUtf8(r.out)) << row.view;
    }
    // The attachment was written for the run and is gone afterwards.
    EXPECT_TRUE(fs::is_empty(dir / "Temp"));
}

TEST_F(ShowTest, DefaultViewFollowsTheSettings)
{
    // With no --view the settings choose the view; no '<' anywhere in the output shows that the
    // HTML was stripped.
    const test::CliResult r = show({file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find('<'), std::string::npos) << r.out;  // Text view, stripped
}

TEST_F(ShowTest, SavesAttachmentsUnderTheirSafeNamesOnly)
{
    const fs::path target = dir / "saved";
    const test::CliResult r = show({file.string(), "--view", "text", "--save-attachments", target.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The leading "../" of the attachment's filename becomes "_", so the file lands inside target
    // as _evil.txt and nothing is written into dir itself.
    EXPECT_EQ(test::ReadFile(target / "_evil.txt"), "payload");
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    // Where each attachment went is reported on stderr, which leaves stdout for the message.
    EXPECT_NE(r.err.find("saved " + (target / "_evil.txt").string()), std::string::npos) << r.err;
}

// Attachments a sender named to collide, hide, overflow or reach the
// terminal; a folder reached through a link that already holds a file of
// the user's.
TEST_F(ShowTest, SavedAttachmentsEachGetTheirOwnSafeNameAndReplaceNothing)
{
    // Builds one MIME part with the given filename and body, opened by boundary B. The message
    // written below replaces the fixture's file.
    const auto part = [](const std::string& name, const std::string& body) {
        return "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" + name
               + "\"\r\n\r\n" + body + "\r\n";
    };
    const std::string longName(300, 'n');
    test::WriteFile(file, "From: ann@example.org\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
                          + part("report.txt", "first") + part("report.txt", "second") + part(longName + ".txt", "long")
                          + part("\x1b]0;owned\x07" "evil.txt", "escape") + part(".bashrc", "rc") + "--B--\r\n");
    // Downloads is a symlink to real, and real already holds the user's report.txt, so saving
    // through the link has to land in real and step around that name.
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "Downloads");
    test::WriteFile(dir / "real" / "report.txt", "mine");

    const test::CliResult r = show({file.string(), "--save-attachments", (dir / "Downloads").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path real = dir / "real";
    EXPECT_EQ(test::ReadFile(real / "report.txt"), "mine");  // the user's file stays
    // With report.txt taken, the two parts named report.txt get the next free numbers in message
    // order: the first part gets (2), the second (3).
    EXPECT_EQ(test::ReadFile(real / "report (2).txt"), "first");
    EXPECT_EQ(test::ReadFile(real / "report (3).txt"), "second");
    EXPECT_EQ(test::ReadFile(real / (std::string(196, 'n') + ".txt")), "long");
    // The escape and bell bytes are removed from the name; the printable characters between them
    // stay.
    EXPECT_EQ(test::ReadFile(real / "]0;ownedevil.txt"), "escape");
    // The leading dot is dropped, so the saved part does not become a hidden file.
    EXPECT_EQ(test::ReadFile(real / "bashrc"), "rc");
    EXPECT_FALSE(fs::exists(real / ".bashrc"));
    // Six entries: the user's file and the five saved parts, so nothing else was written into the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(real), fs::directory_iterator()), 6);
    // What it says reaches a terminal: no control character of the sender's.
    EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
    // The saved path is reported as it was given, through the Downloads link, not as the resolved
    // real folder.
    EXPECT_NE(r.err.find("saved " + (dir / "Downloads" / "report (2).txt").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("report.txt is there already"), std::string::npos) << r.err;
}

TEST_F(ShowTest, ArchivedMessageThroughTheIndex)
{
    const ArchivePaths paths(dir.path());
    fs::create_directories(paths.folder);
    // Each entry points, through Offset and Length, at its own text appended to the archive
    // mailbox; the index is saved only after both are in.
    TvxMailMessages index;
    for (const char* id : {"uid-1", "uid-2"}) {
        index.ResetWorkingMessage(45000);
        index.Working.MessageID = id;
        const MailboxSpan span = AppendEntry(
            paths.mailbox, "ann@example.org",
            {"From: ann@example.org", "Subject: " + std::string(id), "", "body of " + std::string(id)}, 45000);
        index.Working.Offset = span.Offset;
        index.Working.Length = span.Length;
        index.AddWorkingMessage();
    }
    SaveArchiveIndex(paths, index);

    // --id looks the message up in the archive index instead of reading a file; the default view
    // prints only the body, followed by a newline.
    const test::CliResult text = show({"--id", "uid-2"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "body of uid-2\n");
    const test::CliResult raw = show({"--id", "uid-1", "--view", "raw"});
    // rfind with position 0 succeeds only at 0, so this checks that the raw output starts with the
    // stored headers.
    EXPECT_EQ(raw.out.rfind("From: ann@example.org\r\nSubject: uid-1\r\n", 0), 0u) << raw.out;

    // An ID with no index entry is a run-time failure, exit 1, not a usage error.
    const test::CliResult missing = show({"--id", "uid-3"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Message is not available for viewing."), std::string::npos) << missing.err;
}

TEST_F(ShowTest, BadUsage)
{
    // Exit code 2 marks usage errors: an unknown view, no message given, or a file and --id
    // together. A file that does not exist is a run-time failure, exit 1, and the error names it.
    EXPECT_EQ(show({file.string(), "--view", "pretty"}).exitCode, 2);
    EXPECT_EQ(show({}).exitCode, 2);
    EXPECT_EQ(show({file.string(), "--id", "x"}).exitCode, 2);
    const test::CliResult absent = show({(dir / "absent.eml").string()});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_NE(absent.err.find("absent.eml"), std::string::npos) << absent.err;
}

TEST(ShowCorpus, RealMessagesInEveryView)
{
    const fs::path corpus = fs::path(BRIMWELL_CORPUS_DIR);
    // The corpus lives outside the repository; the test is skipped without it, and any single pick
    // that is missing is passed over.
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus";
    const fs::path picks[] = {
        corpus / "mime/ruby-mail/multi_charset/japanese_shift_jis.eml",
        corpus / "csdmc/spam/TRAIN_02609.eml",  // KOI8-R
        corpus / "csdmc/spam/TRAIN_03408.eml",  // ISO-8859-2
    };
    test::TempDir dir;
    // A source may name one of the message's own parts: its extracted file,
    // or a "cid:" no part answers.
    const std::regex loader(R"((^|[^\w-])(src|background)\s*=(?!\s*["']?\s*(cid:|)" + (dir / "Temp").string()
                                + R"())|(^|[^\w-])srcset\s*=|url\s*\()",
                            std::regex::icase);
    for (const fs::path& file : picks) {
        if (!fs::exists(file))
            continue;
        for (const char* view : {"text", "decode", "html", "raw"}) {
            const test::CliResult r = test::RunCli(dir, {"show", file.string(), "--view", view});
            ASSERT_EQ(r.exitCode, 0) << file << " " << view << ": " << r.err;
            EXPECT_TRUE(IsValidUtf8(r.out)) << file << " " << view;
            // After trimming something must be left, so no view of a real message comes out empty.
            EXPECT_GT(Trim(r.out).size(), 0u) << file << " " << view;
            if (std::string(view) == "html") {
                EXPECT_FALSE(std::regex_search(r.out, loader)) << file;
            }
        }
    }
}

}  // namespace
}  // namespace brimwell
