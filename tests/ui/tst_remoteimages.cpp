// The HTML view's remote pictures against a web server on loopback that
// answers each request after a pause: the viewer never waits for them, a
// picture that arrives is shown, moving on drops the pictures still loading,
// nothing is asked for while images are blocked, and a picture too large or
// too slow is given up.

#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include "view/HtmlBrowser.h"

#include <QAction>
#include <QWidget>
#include <QBuffer>
#include <QPixmap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <map>

using namespace brimwell;
using namespace brimwell::ui;

namespace {

constexpr int kAnswerDelayMs = 1000;
// The viewer takes at most 4 MB per picture. A huge picture is this long,
// so a client that reads it all is told apart from one that gives up: the
// server still has most of it to send when the connection closes.
constexpr qint64 kHugeBytes = 64 * 1024 * 1024;
constexpr qint64 kChunk = 256 * 1024;
const QColor kPictureColour(220, 20, 30);
const QSize kPictureSize(80, 60);

const QColor kOwnColour(20, 160, 40);  // the message's own picture

QByteArray pngPicture(const QColor& colour = kPictureColour)
{
    QImage image(kPictureSize, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A web server on loopback. Each request is answered after kAnswerDelayMs
// (so the test can act while the picture loads) and the connection closed.
// "/never.png" is never answered; the "/huge" paths send a valid picture
// padded to kHugeBytes (it would decode: only its size keeps it out), one
// with its length declared, one without.
class PictureServer {
public:
    struct Seen {
        int requests = 0;
        int answered = 0;     // the answer was begun
        int closedEarly = 0;  // the client closed the connection before the whole answer was sent
    };

    PictureServer()
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    Seen seen(const QString& path) const
    {
        auto it = seen_.find(path);
        return it == seen_.end() ? Seen{} : it->second;
    }
    const std::map<QString, Seen>& all() const { return seen_; }

    // Runs when a request arrives, before it is answered.
    std::function<void(const QString& path)> onRequest;

private:
    struct Connection {
        QByteArray received;
        QString path;
        qint64 paddingLeft = 0;
        bool complete = false;
    };

    void serve(QTcpSocket* socket)
    {
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            connection->received += socket->readAll();
            if (!connection->path.isEmpty() || !connection->received.contains("\r\n\r\n"))
                return;
            // "GET /path HTTP/1.1"
            connection->path = QString::fromLatin1(connection->received.split(' ').value(1));
            ++seen_[connection->path].requests;
            if (onRequest)
                onRequest(connection->path);
            if (connection->path != QLatin1String("/never.png"))
                QTimer::singleShot(kAnswerDelayMs, socket, [this, socket, connection] { answer(socket, *connection); });
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, connection] { feed(socket, *connection); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, connection] {
            if (!connection->path.isEmpty() && !connection->complete)
                ++seen_[connection->path].closedEarly;
            socket->deleteLater();
        });
    }

    void answer(QTcpSocket* socket, Connection& connection)
    {
        ++seen_[connection.path].answered;
        const QByteArray png = pngPicture();
        const bool huge = connection.path.startsWith(QLatin1String("/huge"));
        const qint64 length = huge ? kHugeBytes : png.size();
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
        if (connection.path != QLatin1String("/huge-undeclared.png"))
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        connection.paddingLeft = length - png.size();
        socket->write(head + "\r\n" + png);
    }

    // Sends the padding a piece at a time as the client takes it, then
    // closes: the answer is complete.
    static void feed(QTcpSocket* socket, Connection& connection)
    {
        while (connection.paddingLeft > 0 && socket->bytesToWrite() < kChunk) {
            const qint64 n = std::min(connection.paddingLeft, kChunk);
            socket->write(QByteArray(n, '\0'));
            connection.paddingLeft -= n;
        }
        if (connection.paddingLeft == 0 && socket->bytesToWrite() == 0 && !connection.complete) {
            connection.complete = true;
            socket->disconnectFromHost();
        }
    }

    QTcpServer server_;
    std::map<QString, Seen> seen_;
};

std::string htmlMessage(const std::string& subject, const QString& body, const QString& head = {})
{
    return "From: Shop <news@shop.example>\r\nTo: me@example.org\r\nSubject: " + subject
           + "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><head>"
           + head.toStdString() + "</head><body><p>Hello</p>" + body.toStdString() + "</body></html>\r\n";
}

QString img(const QString& url) { return QStringLiteral("<img src=\"%1\">").arg(url); }

// An HTML message with a picture of its own ("cid:own") and the body given.
std::string relatedMessage(const std::string& subject, const QString& body)
{
    return "From: Shop <news@shop.example>\r\nTo: me@example.org\r\nSubject: " + subject
           + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=R\r\n\r\n"
             "--R\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Hello</p><img src=\"cid:own\">"
           + body.toStdString()
           + "</body></html>\r\n--R\r\nContent-Type: image/png\r\nContent-ID: <own>\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n"
           + pngPicture(kOwnColour).toBase64().toStdString() + "\r\n--R--\r\n";
}

// Whether the document holds `url` as a picture.
bool hasPicture(HtmlBrowser& browser, const QString& url)
{
    const QVariant data = browser.document()->resource(QTextDocument::ImageResource, QUrl(url));
    if (data.userType() == QMetaType::QImage)
        return !data.value<QImage>().isNull();
    if (data.userType() == QMetaType::QPixmap)
        return !data.value<QPixmap>().isNull();
    return !QImage::fromData(data.toByteArray()).isNull();
}

int pictureColourShown(HtmlBrowser& browser, const QColor& colour = kPictureColour)
{
    const QImage shown = browser.viewport()->grab().toImage();
    return test::CountPixels(shown, shown.rect(), colour);
}

// The viewer shows HTML; remote images as given.
test::ViewerFixture htmlFixture(bool blockImages)
{
    return test::ViewerFixture({}, [blockImages](Configuration& c) {
        c.settings.ViewHTML = true;
        c.settings.BlockImages = blockImages;
    });
}

// What the user does while a picture is loading.
enum class MoveOn { CloseViewer, NextMessage, TextView, BlockImages, DestroyMainWindow };

}  // namespace

Q_DECLARE_METATYPE(MoveOn)

class TestRemoteImages : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase() { test::StartWindowTests(config_); }

    void pictureArrivesWhileTheViewerRuns()
    {
        PictureServer server;
        auto f = htmlFixture(false);
        const QString picture = server.url(QStringLiteral("/picture.png"));
        // Named twice: asked for once.
        f.store("h", htmlMessage("pictures", img(picture) + img(picture)));
        f.read("h");
        HtmlBrowser& browser = *f.viewer().WebBrowser1;
        QVERIFY(browser.isVisible());
        QCOMPARE(server.seen(QStringLiteral("/picture.png")).answered, 0);  // the viewer did not wait for it
        QCOMPARE(pictureColourShown(browser), 0);

        QTRY_VERIFY(hasPicture(browser, picture));
        // Both places show it, whole (but for a border the style may draw).
        const int pixels = kPictureSize.width() * kPictureSize.height();
        QTRY_VERIFY(pictureColourShown(browser) > 2 * pixels * 9 / 10);
        QCOMPARE(server.seen(QStringLiteral("/picture.png")).requests, 1);
        QCOMPARE(browser.RemoteImagesLoading(), 0);

        // The page's pictures go with it.
        f.viewer().TBText->trigger();
        QVERIFY(!hasPicture(browser, picture));
    }

    void movingOnDropsThePictureStillLoading_data()
    {
        QTest::addColumn<MoveOn>("moveOn");
        QTest::newRow("viewer closed") << MoveOn::CloseViewer;
        QTest::newRow("next message shown") << MoveOn::NextMessage;
        QTest::newRow("text view shown") << MoveOn::TextView;
        QTest::newRow("images blocked") << MoveOn::BlockImages;
        QTest::newRow("main window destroyed") << MoveOn::DestroyMainWindow;
    }
    void movingOnDropsThePictureStillLoading()
    {
        QFETCH(MoveOn, moveOn);
        PictureServer server;
        auto f = htmlFixture(false);
        const QString picture = server.url(QStringLiteral("/picture.png"));
        const QString other = server.url(QStringLiteral("/other.png"));
        f.store("h1", htmlMessage("first", img(picture)));
        f.store("h2", htmlMessage("second", img(other)));
        // The user acts the moment the picture is asked for.
        server.onRequest = [&](const QString& path) {
            if (path != QLatin1String("/picture.png"))
                return;
            TfrmView& v = f.viewer();
            switch (moveOn) {
            case MoveOn::CloseViewer: v.close(); break;
            case MoveOn::NextMessage: v.TBNextClick(); break;
            case MoveOn::TextView: v.TBText->trigger(); break;
            case MoveOn::BlockImages: v.WebBrowser1->SetRemoteImages(false); break;
            case MoveOn::DestroyMainWindow: f.window.reset(); break;
            }
        };
        f.read("h1");

        // The viewer closed the connection before the answer: the picture
        // can never reach the document.
        QTRY_COMPARE(server.seen(QStringLiteral("/picture.png")).closedEarly, 1);
        QCOMPARE(server.seen(QStringLiteral("/picture.png")).answered, 0);
        QCOMPARE(server.seen(QStringLiteral("/picture.png")).requests, 1);
        if (moveOn == MoveOn::DestroyMainWindow)
            return;
        HtmlBrowser& browser = *f.viewer().WebBrowser1;
        if (moveOn == MoveOn::NextMessage) {
            QCOMPARE(f.viewer().MessageId(), std::string("h2"));
            QTRY_VERIFY(hasPicture(browser, other));  // the next message's own pictures still load
        } else {
            QCOMPARE(browser.RemoteImagesLoading(), 0);
            QVERIFY(!hasPicture(browser, picture));
        }
    }

    void blockedImagesAreNeverAskedFor()
    {
        PictureServer server;
        auto f = htmlFixture(true);
        const QString base = server.url(QString());
        // Every way a page calls home.
        const QString head = QStringLiteral("<link rel=stylesheet href=\"%1/s.css\">");
        const QString body = QStringLiteral(
            "<img src=\"%1/track.png\"><img src = \"%1/spaced.png\">"
            "<table background=\"%1/bg.png\"><tr><td>cell</td></tr></table>"
            "<div style=\"background-image:url(%1/css.png)\">x</div>"
            "<script>document.write('<img src=%1/js.png>')</script>");
        f.store("h", htmlMessage("home", body.arg(base), head.arg(base)));
        f.read("h");
        TfrmView& v = f.viewer();
        HtmlBrowser& browser = *v.WebBrowser1;
        QVERIFY(browser.isVisible());
        v.resize(800, 600);
        browser.viewport()->grab();  // laid out and painted: every resource it wants is asked for now
        QCOMPARE(browser.RemoteImagesLoading(), 0);
        // An address given directly is refused too.
        QVERIFY(!browser.loadResource(QTextDocument::ImageResource, QUrl(base + QStringLiteral("/direct.png"))).isValid());
        QCOMPARE(browser.RemoteImagesLoading(), 0);

        // Then allowed: the pictures are asked for now, once each, so the
        // blocked view asked for none of them.
        QVERIFY(test::OnEngine(f.main().Host(), [](Engine& e) { EngineTestAccess::Config(e).settings.BlockImages = false; }));
        v.TBHtml->trigger();
        QTRY_COMPARE(server.seen(QStringLiteral("/track.png")).answered, 1);
        QTRY_COMPARE(server.seen(QStringLiteral("/spaced.png")).answered, 1);
        for (const auto& [path, seen] : server.all())
            QVERIFY2(seen.requests == 1, qPrintable(path));
        QCOMPARE(server.seen(QStringLiteral("/direct.png")).requests, 0);
        QCOMPARE(server.seen(QStringLiteral("/js.png")).requests, 0);  // scripts never run
    }

    // The message's own pictures show while images are blocked; its remote
    // ones load only when the user asks, for the message on screen only.
    void ownPicturesShowAndRemoteOnesOnlyOnRequest()
    {
        PictureServer server;
        auto f = htmlFixture(true);
        const QString remote = server.url(QStringLiteral("/picture.png"));
        f.store("h1", relatedMessage("first", img(remote)));
        f.store("h2", relatedMessage("second", img(server.url(QStringLiteral("/other.png")))));
        f.read("h1");
        TfrmView& v = f.viewer();
        HtmlBrowser& browser = *v.WebBrowser1;
        QVERIFY(browser.isVisible());
        const int pixels = kPictureSize.width() * kPictureSize.height();
        QTRY_VERIFY(pictureColourShown(browser, kOwnColour) > pixels * 9 / 10);
        QCOMPARE(browser.RemoteImagesLoading(), 0);
        auto* showRemote = v.findChild<QAction*>(QStringLiteral("actShowRemoteImages"));
        QVERIFY(showRemote);
        QWidget* bar = v.findChild<QWidget*>(QStringLiteral("RemoteImagesBar"));
        QVERIFY(bar && bar->isVisible());

        showRemote->trigger();
        QTRY_VERIFY(hasPicture(browser, remote));
        QTRY_VERIFY(pictureColourShown(browser) > pixels * 9 / 10);
        QVERIFY(pictureColourShown(browser, kOwnColour) > pixels * 9 / 10);
        QVERIFY(!bar->isVisible());
        QVERIFY(f.engine().config().settings.BlockImages);  // the setting is unchanged

        // The next message is blocked again.
        v.TBNextClick();
        f.settle();
        QCOMPARE(v.MessageId(), std::string("h2"));
        v.resize(800, 600);
        browser.viewport()->grab();  // laid out and painted: every resource it wants is asked for now
        QCOMPARE(browser.RemoteImagesLoading(), 0);
        QVERIFY(bar->isVisible());
        QTRY_VERIFY(pictureColourShown(browser, kOwnColour) > pixels * 9 / 10);
        QCOMPARE(server.seen(QStringLiteral("/other.png")).requests, 0);

        // A message with nothing to load offers nothing.
        f.store("h3", relatedMessage("third", QString()));
        f.read("h3");
        QVERIFY(!bar->isVisible());
    }

    void pictureBeyondTheLimitsIsNotShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("over 4 MB, length declared") << QStringLiteral("/huge.png");
        QTest::newRow("over 4 MB, length not declared") << QStringLiteral("/huge-undeclared.png");
        QTest::newRow("never answered: the time limit") << QStringLiteral("/never.png");
    }
    void pictureBeyondTheLimitsIsNotShown()
    {
        QFETCH(QString, path);
        QVERIFY(!QImage::fromData(pngPicture() + QByteArray(kChunk, '\0')).isNull());  // padded, it still decodes
        PictureServer server;
        auto f = htmlFixture(false);
        const QString picture = server.url(path);
        f.store("h", htmlMessage("limits", img(picture)));
        f.read("h");
        HtmlBrowser& browser = *f.viewer().WebBrowser1;
        // The viewer gives up and closes the connection.
        QTRY_COMPARE_WITH_TIMEOUT(server.seen(path).closedEarly, 1, 10000);
        QTRY_COMPARE(browser.RemoteImagesLoading(), 0);
        QCOMPARE(server.seen(path).requests, 1);
        QVERIFY(!hasPicture(browser, picture));
        QCOMPARE(pictureColourShown(browser), 0);
    }
};

QTEST_MAIN(TestRemoteImages)
#include "tst_remoteimages.moc"
