#include "view/HtmlBrowser.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextDocument>
#include <QTimer>

namespace brimwell::ui {

namespace {

constexpr int kRemoteTimeoutMs = 5000;
constexpr qint64 kMaxRemoteImage = 4 * 1024 * 1024;  // no picture in a mail needs more

bool isRemote(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

HtmlBrowser::HtmlBrowser(QWidget* parent) : QTextBrowser(parent), FetchRemote(FetchRemoteImage)
{
    setObjectName(QStringLiteral("WebBrowser1"));
    setAccessibleName(QStringLiteral("Message as HTML"));
    setContextMenuPolicy(Qt::NoContextMenu);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlBrowser::linkClicked);
}

void HtmlBrowser::SetLocalFiles(const QStringList& paths)
{
    localFiles_.clear();
    for (const QString& path : paths)
        localFiles_.insert(QFileInfo(path).absoluteFilePath());
}

void HtmlBrowser::Blank()
{
    localFiles_.clear();
    setHtml(QStringLiteral(" "));
}

QVariant HtmlBrowser::loadResource(int type, const QUrl& name)
{
    if (isRemote(name)) {
        if (!remoteImages_ || type != QTextDocument::ImageResource || !FetchRemote)
            return {};
        return FetchRemote(name);
    }
    // A part of the message, named by the path it was extracted to; nothing
    // else on this computer is ever read.
    const QString path = name.isLocalFile() ? name.toLocalFile() : name.scheme().isEmpty() ? name.path() : QString();
    if (path.isEmpty() || !localFiles_.contains(QFileInfo(path).absoluteFilePath()))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void HtmlBrowser::linkClicked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (isRemote(url) || scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp"))
        QDesktopServices::openUrl(url);
}

QByteArray FetchRemoteImage(const QUrl& url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxRemoteImage)
            reply->abort();
    });
    timer.start(kRemoteTimeoutMs);
    loop.exec();
    QByteArray data;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        data = reply->read(kMaxRemoteImage);
    reply->abort();
    reply->deleteLater();
    return data;
}

}  // namespace brimwell::ui
