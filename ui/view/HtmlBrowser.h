#pragma once

#include <QList>
#include <QSet>
#include <QTextBrowser>

class QNetworkAccessManager;
class QNetworkReply;

namespace brimwell::ui {

// The HTML view. Junk mail is hostile, so this browser runs no script ever
// (it has no script engine), has no context menu, and loads nothing by
// itself: its resource loader serves the message's own extracted parts
// only, and remote images only when the window allows them. A link opens in
// the desktop's browser after the user clicks it, never on its own.
//
// Remote images load in the background: the layout asks for a picture, gets
// nothing for now, and the picture is put into the document when it
// arrives. Showing another page, blanking, blocking images or destroying
// the browser drops every picture still loading, so no answer ever reaches
// a page it was not asked for. Pages are therefore shown with ShowHtml,
// never with setHtml.
class HtmlBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlBrowser(QWidget* parent = nullptr);
    ~HtmlBrowser() override;

    // The files the shown message may refer to (its extracted attachments).
    void SetLocalFiles(const QStringList& paths);
    // Whether remote (http, https) images may be fetched; off with "Block
    // Images". Turning them off drops the pictures still loading.
    void SetRemoteImages(bool allowed);
    // Shows a message's HTML in place of the page shown before.
    void ShowHtml(const QString& html);
    // Blanks the view; no remote image loads until a page is shown with
    // them allowed again.
    void Blank();
    // How many remote pictures are still loading.
    int RemoteImagesLoading() const { return int(loading_.size()); }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void linkClicked(const QUrl& url);
    void startLoading(const QUrl& url);
    void pictureArrived(QNetworkReply* reply, const QUrl& url);
    void dropLoading();

    QSet<QString> localFiles_;
    bool remoteImages_ = false;
    QNetworkAccessManager* network_;
    // The shown page's remote pictures: every one asked for (so each is
    // fetched once, also after a failure) and those still on their way.
    QSet<QUrl> requested_;
    QList<QNetworkReply*> loading_;
};

}  // namespace brimwell::ui
