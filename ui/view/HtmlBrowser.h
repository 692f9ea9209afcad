#pragma once

#include <QSet>
#include <QTextBrowser>

#include <functional>

namespace brimwell::ui {

// The HTML view. Junk mail is hostile, so this browser runs no script ever
// (it has no script engine), has no context menu, and loads nothing by
// itself: its resource loader serves the message's own extracted parts
// only, and remote images only when the window allows them. A link opens in
// the desktop's browser after the user clicks it, never on its own.
class HtmlBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlBrowser(QWidget* parent = nullptr);

    // The files the shown message may refer to (its extracted attachments).
    void SetLocalFiles(const QStringList& paths);
    // Whether remote (http, https) images may be fetched; off with "Block
    // Images".
    void SetRemoteImages(bool allowed) { remoteImages_ = allowed; }
    // Fetches a remote image; by default over the network with a short time
    // limit. Called only while remote images are allowed.
    std::function<QByteArray(const QUrl&)> FetchRemote;
    // Blanks the view.
    void Blank();

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void linkClicked(const QUrl& url);

    QSet<QString> localFiles_;
    bool remoteImages_ = false;
};

// A remote picture fetched over HTTP(S) for the HTML view, waiting with the
// event loop running; empty after an error or the time limit.
QByteArray FetchRemoteImage(const QUrl& url);

}  // namespace brimwell::ui
