#include "view/HtmlBrowser.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextDocument>
#include <QTimer>

#include <utility>

namespace brimwell::ui {

namespace {

constexpr int kRemoteTimeoutMs = 5000;  // a picture slower than this is left out
constexpr qint64 kMaxRemoteImage = 4 * 1024 * 1024;  // no picture in a mail needs more

bool isRemote(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

HtmlBrowser::HtmlBrowser(QWidget* parent) : QTextBrowser(parent), network_(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("WebBrowser1"));
    setAccessibleName(QStringLiteral("Message as HTML"));
    setContextMenuPolicy(Qt::NoContextMenu);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlBrowser::linkClicked);
}

HtmlBrowser::~HtmlBrowser() { dropLoading(); }

void HtmlBrowser::SetLocalFiles(const QStringList& paths)
{
    localFiles_.clear();
    for (const QString& path : paths)
        localFiles_.insert(QFileInfo(path).absoluteFilePath());
}

void HtmlBrowser::SetRemoteImages(bool allowed)
{
    remoteImages_ = allowed;
    if (!allowed)
        dropLoading();
}

void HtmlBrowser::ShowHtml(const QString& html)
{
    dropLoading();
    // The pictures of the page shown before go with it (setHtml alone keeps
    // them in the document).
    document()->clear();
    setHtml(html);
}

void HtmlBrowser::Blank()
{
    localFiles_.clear();
    SetRemoteImages(false);
    ShowHtml(QStringLiteral(" "));
}

QVariant HtmlBrowser::loadResource(int type, const QUrl& name)
{
    if (isRemote(name)) {
        // Asked for in the middle of laying the page out, so never waited
        // for here: the picture takes its place when it arrives.
        if (remoteImages_ && type == QTextDocument::ImageResource && !requested_.contains(name))
            startLoading(name);
        return {};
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

void HtmlBrowser::startLoading(const QUrl& url)
{
    requested_.insert(url);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A remote picture in a mail is mostly a tracker: it gets no cookies
    // and leaves none for the next message's pictures.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = network_->get(request);
    loading_.append(reply);
    // Given up on as soon as it is known to be too large: by its declared
    // length, or by what has come so far when it declares none (nothing is
    // read before the end, so all that came waits in the reply). The
    // download, on Qt's own thread, pauses when about twice that waits, so
    // a fast server cannot fill memory before the abort lands; it pauses a
    // little short of its mark, so the mark is well past the limit.
    reply->setReadBufferSize(2 * kMaxRemoteImage);
    auto giveUpIfTooLarge = [reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxRemoteImage
            || reply->bytesAvailable() > kMaxRemoteImage)
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, giveUpIfTooLarge);
    connect(reply, &QNetworkReply::readyRead, this, giveUpIfTooLarge);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { pictureArrived(reply, url); });
    QTimer::singleShot(kRemoteTimeoutMs, reply, &QNetworkReply::abort);
}

void HtmlBrowser::pictureArrived(QNetworkReply* reply, const QUrl& url)
{
    loading_.removeOne(reply);
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || reply->bytesAvailable() > kMaxRemoteImage)
        return;
    const QImage image = QImage::fromData(reply->readAll());
    if (image.isNull())
        return;
    document()->addResource(QTextDocument::ImageResource, url, image);
    // Laid out again, so the picture takes its size and shows.
    document()->markContentsDirty(0, document()->characterCount());
}

void HtmlBrowser::dropLoading()
{
    requested_.clear();
    // Taken off the list first: aborting finishes a reply at once, and it
    // is disconnected so that nothing runs for it any more.
    const QList<QNetworkReply*> replies = std::exchange(loading_, {});
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

}  // namespace brimwell::ui
