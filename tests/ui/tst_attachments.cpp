// The viewer's attachments: saving one or all of them where the user keeps
// downloads, each under a safe name of its own, never replacing a file
// without asking; opening one with the desktop's program for its type, or
// saying that none opens it.

#include "UiTestSupport.h"
#include "ViewerFixture.h"
#include "ModalAnswer.h"

#include "support/Files.h"
#include "view/TvxMailPanel.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace brimwell;
using namespace brimwell::ui;

namespace {

namespace fs = std::filesystem;

std::string part(const std::string& type, const std::string& name, const std::string& base64)
{
    return "--B\r\nContent-Type: " + type + "\r\nContent-Disposition: attachment; filename=\"" + name
           + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64 + "\r\n";
}

// Two attachments named alike, a hidden start-up file, a name too long for
// any file system, and a PDF.
const std::string kLongName(300, 'n');
const std::string kMessage =
    "From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
    + part("text/plain", "report.txt", "Zmlyc3Q=")        // "first"
    + part("text/plain", "report.txt", "c2Vjb25k")        // "second"
    + part("text/plain", ".bashrc", "cmM=")               // "rc"
    + part("text/plain", kLongName + ".txt", "bG9uZw==")  // "long"
    + part("application/pdf", "terms.pdf", "JVBERi0xLjQK") + "--B--\r\n";

fs::path toPath(const QString& path) { return fs::path(path.toStdString()); }

std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The system's MIME database in a data folder of its own: the types of
// files are known while the system's programs are not.
QString mimeOnlyData()
{
    static QTemporaryDir dir;
    static const bool linked = QFile::link(
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"), QStandardPaths::LocateDirectory),
        dir.filePath(QStringLiteral("mime")));
    return linked ? dir.path() : QString();
}

// A desktop whose only program opens PDF files: a script that writes down
// what it was asked to open. Other types have no program.
struct FakeDesktop {
    QTemporaryDir dir;
    QString opened() const { return dir.filePath(QStringLiteral("opened")); }

    FakeDesktop()
    {
        QDir(dir.path()).mkpath(QStringLiteral("share/applications"));
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        const QString script = dir.filePath(QStringLiteral("pdfviewer"));
        test::WriteFile(toPath(script), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened().toStdString() + "'\n");
        ::chmod(script.toLocal8Bit().constData(), 0755);
        test::WriteFile(toPath(dir.filePath(QStringLiteral("share/applications/pdfviewer.desktop"))),
                        "[Desktop Entry]\nType=Application\nName=PDF Viewer\nExec=" + script.toStdString()
                            + " --view %f\nMimeType=application/pdf;\n");
        const QString mime = mimeOnlyData();
        QVERIFY(!mime.isEmpty());
        qputenv("XDG_DATA_DIRS", (dir.filePath(QStringLiteral("share")) + QLatin1Char(':') + mime).toUtf8());
        qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("config")).toUtf8());
    }
    QStringList openedLines() const
    {
        QFile file(opened());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// The viewer showing kMessage.
struct Shown {
    test::ViewerFixture f;
    std::vector<AttachmentRecord> records;
    Shown()
    {
        f.store("m", kMessage);
        f.read("m");
        records = f.viewer().Attachments();
    }
    TfrmView& v() { return f.viewer(); }
    const AttachmentRecord& record(std::size_t i) { return records.at(i); }
};

// Answers the next folder or file dialog: notes the folder it opened in and
// the name it proposed, then chooses `choice` (nothing: cancels).
void answerFileDialog(QString* openedIn, QString* proposed, const QString& choice)
{
    test::WhenModal<QFileDialog>([=](QFileDialog* dialog) {
        *openedIn = dialog->directory().absolutePath();
        if (proposed)
            *proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        if (choice.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(choice);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

}  // namespace

class TestAttachments : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase() { test::StartWindowTests(config_); }

    void saveAllKeepsEachFileAndTheUsersOwn()
    {
        Shown s;
        QCOMPARE(s.records.size(), std::size_t(5));
        QTemporaryDir target;
        const fs::path real = toPath(target.path()) / "real";
        fs::create_directory(real);
        // A folder reached through a link, as a linked ~/Downloads is.
        fs::create_directory_symlink(real, toPath(target.path()) / "Downloads");
        test::WriteFile(real / "report.txt", "mine");

        // The file the user has: kept, the attachment saved beside it.
        test::BoxSeen asked, done;
        test::WhenModal<QMessageBox>([&](QMessageBox* box) {
            asked = {box->windowTitle(), box->text(), box->icon(), true};
            box->button(QMessageBox::No)->click();  // "Keep Both"
            test::AnswerBox(done);
        });
        s.v().SaveAllFilesTo(target.filePath(QStringLiteral("Downloads")));
        QVERIFY(asked.shown);
        QCOMPARE(asked.caption, QStringLiteral("Save All Files"));
        QVERIFY2(asked.text.contains(QStringLiteral("report.txt")), qPrintable(asked.text));
        QTRY_VERIFY(done.shown);
        QCOMPARE(done.text, QStringLiteral("Files saved successfully."));
        const std::string longSaved = std::string(kMaxAttachmentNameBytes - 4, 'n') + ".txt";
        QCOMPARE(entries(real), (std::vector<std::string>{"bashrc", longSaved, "report (2).txt", "report (3).txt",
                                                         "report.txt", "terms.pdf"}));
        QCOMPARE(test::ReadFile(real / "report.txt"), std::string("mine"));
        QCOMPARE(test::ReadFile(real / "report (2).txt"), std::string("first"));
        QCOMPARE(test::ReadFile(real / "report (3).txt"), std::string("second"));
        QCOMPARE(test::ReadFile(real / "bashrc"), std::string("rc"));
        QCOMPARE(test::ReadFile(real / longSaved), std::string("long"));
        // The user's usual mode, not the private folder's.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(fs::status(real / "terms.pdf").permissions(),
                 fs::perms(0666 & ~mask) & fs::perms::all);
    }

    void saveAllReplacesOnlyWhenTold()
    {
        Shown s;
        QTemporaryDir target;
        const fs::path dir = toPath(target.path());
        test::WriteFile(dir / "terms.pdf", "old");
        test::BoxSeen done;
        test::WhenModal<QMessageBox>([&](QMessageBox* box) {
            box->button(QMessageBox::Yes)->click();  // "Replace"
            test::AnswerBox(done);
        });
        s.v().SaveAllFilesTo(target.path());
        QTRY_VERIFY(done.shown);
        QCOMPARE(test::ReadFile(dir / "terms.pdf"), std::string("%PDF-1.4\n"));
        QVERIFY(!fs::exists(dir / "terms (2).pdf"));

        // Skipped: the user's file stays and nothing takes its place.
        test::WriteFile(dir / "terms.pdf", "old");
        fs::remove(dir / "bashrc");
        done = {};
        test::WhenModal<QMessageBox>([&](QMessageBox* box) {
            QVERIFY(box->text().contains(QStringLiteral("report.txt")));
            box->button(QMessageBox::Cancel)->click();  // "Skip"
            test::WhenModal<QMessageBox>([&](QMessageBox* next) {
                QVERIFY(next->text().contains(QStringLiteral("report (2).txt")));
                next->button(QMessageBox::Cancel)->click();
                test::WhenModal<QMessageBox>([&](QMessageBox* third) {
                    // The long name has its own question too; then terms.pdf.
                    third->button(QMessageBox::Cancel)->click();
                    test::WhenModal<QMessageBox>([&](QMessageBox* fourth) {
                        QVERIFY(fourth->text().contains(QStringLiteral("terms.pdf")));
                        fourth->button(QMessageBox::Cancel)->click();
                        test::AnswerBox(done);
                    });
                });
            });
        });
        s.v().SaveAllFilesTo(target.path());
        QTRY_VERIFY(done.shown);
        QCOMPARE(test::ReadFile(dir / "terms.pdf"), std::string("old"));
        QCOMPARE(test::ReadFile(dir / "bashrc"), std::string("rc"));  // not there: saved without a question
    }

    void saveAllFailureIsReported()
    {
        Shown s;
        QTemporaryDir target;
        const QString file = target.filePath(QStringLiteral("a-file"));
        test::WriteFile(toPath(file), "not a folder");
        test::BoxSeen seen;
        test::AnswerBox(seen);
        s.v().SaveAllFilesTo(file);
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.caption, QStringLiteral("Save All Files"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QVERIFY2(seen.text.contains(file) && seen.text.contains(QStringLiteral("Not a directory")), qPrintable(seen.text));
    }

    // The folder dialogs open where the user keeps downloads, then where
    // the user saved last.
    void dialogsStartInTheDownloadFolderThenTheLastOneUsed()
    {
        Shown s;
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(QDir().mkpath(downloads));
        QString openedIn;
        answerFileDialog(&openedIn, nullptr, QString());
        s.v().SaveAllFilesClick();
        QCOMPARE(QDir(openedIn).canonicalPath(), QDir(downloads).canonicalPath());

        // One file: proposed under its safe name; saved where chosen.
        QTemporaryDir elsewhere;
        QString proposed;
        test::BoxSeen done;
        const QString chosen = elsewhere.filePath(QStringLiteral("rc.txt"));
        answerFileDialog(&openedIn, &proposed, chosen);
        test::AnswerBox(done);
        s.v().SetClickedText(QStringLiteral(".bashrc"));
        s.v().SaveSelectedFileClick();
        QCOMPARE(QDir(openedIn).canonicalPath(), QDir(downloads).canonicalPath());
        QCOMPARE(proposed, QStringLiteral("bashrc"));
        QTRY_VERIFY(done.shown);
        QCOMPARE(done.text, QStringLiteral("File saved successfully."));
        QCOMPARE(test::ReadFile(toPath(chosen)), std::string("rc"));

        answerFileDialog(&openedIn, nullptr, QString());
        s.v().SaveAllFilesClick();
        QCOMPARE(QDir(openedIn).canonicalPath(), QDir(elsewhere.path()).canonicalPath());
    }

    // A click on an attachment opens it with the desktop's program for its
    // type, and leaves the pointer where the user put it.
    void openingStartsTheDesktopsProgram()
    {
        FakeDesktop desktop;
        Shown s;
        const QPoint pointer(300, 200);
        QCursor::setPos(pointer);
        QCOMPARE(QCursor::pos(), pointer);
        s.v().SetClickedText(QStringLiteral("terms.pdf"));
        s.v().OpenSelectedFileClick();
        QTRY_COMPARE(desktop.openedLines(),
                     (QStringList{QStringLiteral("--view"), QString::fromStdString(s.records.back().FilePath.string())}));
        QTest::qWait(400);  // longer than the pause after which the pointer used to be moved
        QCOMPARE(QCursor::pos(), pointer);
    }

    // Attachments named alike are told apart by their place in the header.
    void theClickedOneOfTwoNamedAlikeIsOpened()
    {
        FakeDesktop desktop;
        test::WriteFile(toPath(desktop.dir.filePath(QStringLiteral("share/applications/pdfviewer.desktop"))),
                        "[Desktop Entry]\nType=Application\nName=Text\nExec=" + desktop.dir.filePath(QStringLiteral("pdfviewer")).toStdString()
                            + " %u\nMimeType=text/plain;\n");
        Shown s;
        TvxMailPanel* panel = s.v().vxMailPanel1;
        s.v().resize(900, 600);
        panel->Expanded = true;
        panel->AttachCollapsed = false;
        panel->UpdatePanel();
        int second = -1, seen = 0;
        for (std::size_t i = 0; i < panel->Items.size(); ++i)
            if (panel->Items[i].Text == QStringLiteral("report.txt") && ++seen == 2)
                second = int(i);
        QVERIFY(second >= 0);
        const QRect bounds = panel->Items[std::size_t(second)].Bounds;
        QVERIFY(!bounds.isEmpty());
        QTest::mouseMove(panel, bounds.center());
        QTRY_COMPARE(panel->HotIndex(), second);
        QTest::mouseClick(panel, Qt::LeftButton, {}, bounds.center());
        QTRY_COMPARE(desktop.openedLines(),
                     QStringList{QString::fromUtf8(
                         QUrl::fromLocalFile(QString::fromStdString(s.record(1).FilePath.string())).toEncoded())});
    }

    // No program for the type: the viewer says so and offers to save it.
    void noProgramSaysSoAndOffersSave()
    {
        FakeDesktop desktop;  // only PDF files have a program
        Shown s;
        QTemporaryDir target;
        const QString chosen = target.filePath(QStringLiteral("kept.txt"));
        test::BoxSeen asked, done;
        QString openedIn;
        test::WhenModal<QMessageBox>([&](QMessageBox* box) {
            asked = {box->windowTitle(), box->text(), box->icon(), true};
            answerFileDialog(&openedIn, nullptr, chosen);
            test::AnswerBox(done);
            box->button(QMessageBox::Yes)->click();
        });
        s.v().SetClickedText(QStringLiteral("report.txt"));
        s.v().OpenSelectedFileClick();
        QTRY_VERIFY(asked.shown);
        QCOMPARE(asked.caption, QStringLiteral("Open Selected File"));
        QVERIFY2(asked.text.contains(QStringLiteral("report.txt")) && asked.text.contains(QStringLiteral("No program")),
                 qPrintable(asked.text));
        QTRY_VERIFY(done.shown);
        QCOMPARE(test::ReadFile(toPath(chosen)), std::string("first"));
        QVERIFY(desktop.openedLines().isEmpty());
    }
};

QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
