// Shows the message viewer with an HTML message for a screenshot: a fresh
// data folder, the message stored as a check stores it (with an inline
// picture and two attachments), opened from the main list in the HTML view,
// or in the raw view when the third argument is "raw".
// Prints "ready" once it shows; ends after the given seconds.

#include "support/EngineAccess.h"
#include "support/StoreMessage.h"
#include "support/TempDir.h"
#include "UiTestSupport.h"

#include "app/MainWindow.h"
#include "app/MessageListModel.h"
#include "controls/TvxListView.h"
#include "view/TfrmView.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <string_view>

using namespace brimwell;

namespace {

// A small banner drawn here, sent as the message's inline picture.
std::string banner()
{
    QImage image(520, 70, QImage::Format_RGB32);
    image.fill(QColor(32, 96, 160));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPointSize(20);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Velstrom Garden Club"));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray b64 = png.toBase64();
    std::string lines;
    for (qsizetype at = 0; at < b64.size(); at += 76)
        lines += b64.mid(at, 76).toStdString() + "\r\n";
    return lines;
}

std::string message()
{
    return "From: Velstrom Garden Club <news@garden.example>\r\n"
           "To: Anna Berg <anna@example.org>, Tom Baker <tom@baker.example>\r\n"
           "CC: Lena Ostrova <lena@ostrova.example>\r\n"
           "Subject: Spring newsletter: seed swap on Saturday\r\n"
           "Date: Fri, 11 Dec 2026 09:14:00 +0100\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
           "--outer\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
           "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><body><img src=\"cid:banner1\"><h2>Seed swap on Saturday</h2>"
           "<p>Dear members,</p><p>our <b>spring seed swap</b> takes place on Saturday from 10 to 14 o'clock in the "
           "community hall. Bring labelled seeds in paper envelopes; we provide tables and coffee.</p>"
           "<ul><li>Tomatoes, beans and peas</li><li>Herbs and wild flowers</li><li>Cuttings of house plants</li></ul>"
           "<p>The programme and the map are attached. Questions? Write to "
           "<a href=\"mailto:news@garden.example\">news@garden.example</a>.</p>"
           "<p><i>Velstrom Garden Club</i></p></body></html>\r\n"
           "--rel\r\nContent-Type: image/png; name=\"banner.png\"\r\nContent-ID: <banner1>\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n"
           + banner() +
           "--rel--\r\n"
           "--outer\r\nContent-Type: application/pdf; name=\"programme.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"programme.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "JVBERi0xLjQKJeLjz9MK\r\n"
           "--outer\r\nContent-Type: image/jpeg; name=\"map.jpg\"\r\n"
           "Content-Disposition: attachment; filename=\"map.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "/9j/4AAQSkZJRgABAQAAAQABAAD/\r\n"
           "--outer--\r\n";
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    test::WithoutIconTheme();  // the program's own pictures, as on a bare X server
    QApplication::setOrganizationName(QStringLiteral("Velstrom"));
    QApplication::setApplicationName(QStringLiteral("Brimwell"));
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const bool raw = argc > 3 && std::string_view(argv[3]) == "raw";

    test::TempDir data;
    {
        QuietObserver quiet;
        Engine engine(data.path(), quiet);
        engine.StartUp();
        Configuration c = engine.config();
        c.settings.CheckAtStartup = false;
        c.settings.ViewHTML = true;
        c.settings.BlockImages = false;  // the inline picture is the message's own part
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Personal";
        c.accounts.Working.Server = "127.0.0.1";
        c.accounts.Working.Port = 9;
        c.accounts.AddWorking();
        engine.ApplyConfiguration(c);
        engine.SaveAtClose();
    }
    ui::TForm1 window(data.path());
    window.OnTimerCheckStartup();
    // Once started: the message stored as a check stores it, then, once it
    // is listed, the viewer.
    bool stored = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.StartupDone() || !window.Host().Idle())
            return;
        if (!stored) {
            stored = true;
            window.Host().Post([](Engine& e) {
                test::StoreMessage(e,
                                   {"garden-1", "Personal", 0, "Spring newsletter: seed swap on Saturday",
                                    "Velstrom Garden Club <news@garden.example>"},
                                   message());
            });
            return;
        }
        if (window.Model->Rows().empty())
            return;
        poll.stop();
        window.vxListView1->selectionModel()->setCurrentIndex(
            window.vxListView1->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window.TBReadClick();
        window.frmView->move(40, 30);
        // The message comes from the engine's thread; the raw view once it is there.
        auto* shown = new QTimer(&window);
        QObject::connect(shown, &QTimer::timeout, [&window, shown, raw] {
            if (!window.Host().Idle() || !window.frmView->View() || window.frmView->View()->Empty())
                return;
            shown->stop();
            if (raw)
                window.frmView->TBRaw->trigger();
            QTimer::singleShot(500, [] {
                std::puts("ready");
                std::fflush(stdout);
            });
        });
        shown->start(50);
    });
    poll.start(50);
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
