// Shows the main window with a filled list for a screenshot: a loopback
// Dovecot with a few clean and junk messages, a fresh data folder whose
// settings check at start-up, and the window itself, without an icon theme
// (the program's own pictures, as on a bare X server). Prints "ready" once
// the check has drawn its rows; ends after the given seconds. With "config
// PAGE" the configuration dialog is shown on that page too, with "archive"
// the archive window, with "compose" the compose window writing a reply with
// a misspelt word underlined and an attachment, with "offer" the first
// start's offer to learn from the sorted mail of a home folder with the
// stores of the common mail programs. With "hover" it prints "ready X Y",
// the screen position of the "Delete All" button, for the pointer to rest on.

#include "integration/Servers.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/MailHome.h"
#include "support/TempDir.h"
#include "UiTestSupport.h"

#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "app/MessageListModel.h"
#include "archive/ArchiveWindow.h"
#include "compose/TfrmWrite.h"
#include "config/ConfigDialog.h"
#include "config/SortedMailWindow.h"
#include "controls/TvxEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QTimer>

#include <cstdio>

using namespace brimwell;

namespace {

std::string message(const std::string& from, const std::string& subject, const std::string& body, int lines = 4)
{
    std::string m = "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject
                    + "\r\nDate: Fri, 11 Dec 2026 09:14:00 +0100\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    for (int i = 0; i < lines; ++i)
        m += body + "\r\n";
    return m;
}

std::vector<test::Pop3User> mailboxes()
{
    return {{"anna", "pw",
             {message("Tom Baker <tom@baker.example>", "Minutes of Tuesday's meeting", "Attached are the minutes.", 40),
              message("Pharmacy Direct <deals@pills.example>", "Cheap viagra, no prescription", "viagra cialis, cheap viagra"),
              message("Lena Ostrova <lena@ostrova.example>", "Re: holiday photos", "They came out well.", 300),
              message("Casino Royale <win@casino.example>", "You have WON $1,000,000!!!", "viagra casino prize, claim now"),
              message("GitLab <notify@gitlab.example>", "Pipeline passed for main", "All jobs passed.", 12),
              message("Marek Wolny <marek@wolny.example>", "Invoice 2026-118", "Please find the invoice.", 80)}},
            {"work", "pw",
             {message("Helpdesk <help@velstrom.example>", "Ticket 4711 closed", "Your ticket was closed."),
              message("Rolex Replica <sales@watches.example>", "Luxury watches at 90% off", "replica watches and viagra"),
              message("Priya Natarajan <priya@velstrom.example>", "Draft of the quarterly report", "Comments welcome.", 150),
              message("Loan Centre <loans@fastcash.example>", "Pre-approved loan waiting for you", "fast cash loan, cheap viagra")}}};
}

void showCompose(ui::TfrmWrite& w, const std::filesystem::path& dir)
{
    const auto attachment = dir / "minutes-tuesday.pdf";
    test::WriteFile(attachment, "%PDF-1.4\n");
    w.NewMessage();
    w.edtTo->setPlainText(QStringLiteral("Tom Baker <tom@baker.example>"));
    w.edtCC->setPlainText(QStringLiteral("priya@velstrom.example"));
    w.edtSubject->setText(QStringLiteral("Re: Minutes of Tuesday's meeting"));
    w.PlusMemo1->setPlainText(
        QStringLiteral("Hi Tom,\n\nthanks for the minutes. I added the two points we agred on; the "
                       "draft is also on www.velstrom.example/minutes.\n\n-- \nAnna Kowalski, Velstrom"));
    w.AddAttachments({QString::fromStdString(attachment.string())});
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velstrom"));
    QApplication::setApplicationName(QStringLiteral("Brimwell"));
    test::WithoutIconTheme();
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const QString what = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString page = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    test::TempDir serverDir, data, home;
    test::Dovecot server(serverDir.path(), mailboxes());
    // The offer shows only what the home folder made here holds; the other
    // pictures show no offer at all.
    const bool offer = what == QLatin1String("offer");
    if (offer) {
        test::BuildMailHome(home.path());
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / ".local/share").string()));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / ".cache").string()));
        qputenv("MAIL", QByteArray::fromStdString((home / "spool/tester").string()));
    } else {
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
        qputenv("MAIL", QByteArray::fromStdString((home / "no-mailbox").string()));
    }
    {
        QuietObserver quiet;
        Engine engine(data.path(), quiet);
        engine.StartUp();
        Configuration c = engine.config();
        c.settings.CheckAtStartup = true;
        c.accounts.Name = "Anna Kowalski";
        c.accounts.Address = "anna@velstrom.example";
        c.accounts.Signature = "-- \r\nAnna Kowalski, Velstrom";
        for (const auto& [name, user] : {std::pair{"Personal", "anna"}, std::pair{"Work", "work"}}) {
            c.accounts.ResetWorking();
            c.accounts.Working.Name = name;
            c.accounts.Working.Server = "127.0.0.1";
            c.accounts.Working.Port = server.port();
            c.accounts.Working.UserName = user;
            c.accounts.Working.Password = "pw";
            c.accounts.AddWorking();
        }
        engine.ApplyConfiguration(c);
        engine.SaveAtClose();
    }
    ui::TForm1 window(data.path());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.StartupDone() && window.Host().Idle() && !window.Host().Busy() && !window.Model->Rows().empty()
            && (!offer || window.frmSortedMail->isVisible())) {
            poll.stop();
            if (what == QLatin1String("config")) {
                window.TrayIconConfigureClick();
                auto* tabs = window.frmConfig->findChild<QTabWidget*>(QStringLiteral("TabSheet"));
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->tabText(i) == page)
                        tabs->setCurrentIndex(i);
                // "config 'POP Servers' google": the account's log-on switched
                // to a provider's sign-in, as the user would switch it.
                if (argc > 4 && QString::fromLocal8Bit(argv[4]) == QLatin1String("google")) {
                    auto* choice = window.frmConfig->findChild<QComboBox*>(QStringLiteral("cbPOPSignIn"));
                    choice->setCurrentIndex(1);
                    emit choice->activated(1);
                }
            } else if (what == QLatin1String("archive")) {
                window.frmArchive->show();
            } else if (what == QLatin1String("compose")) {
                showCompose(*window.frmWrite, data.path());
            }
            if (what == QLatin1String("hover")) {
                const QWidget* button = window.Actions->ToolBar()->widgetForAction(window.Actions->TBDeleteJunk);
                const QPoint at = button->mapToGlobal(button->rect().center());
                std::printf("ready %d %d\n", at.x(), at.y());
            } else {
                std::puts("ready");
            }
            std::fflush(stdout);
        }
    });
    poll.start(200);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
