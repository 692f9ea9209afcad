#pragma once

#include "view/MessageView.h"
#include "view/Reply.h"
#include "view/ViewSource.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTextDocument;
class QTextEdit;
class QToolBar;

namespace brimwell::ui {

class EngineHost;
class HtmlBrowser;
class TfrmTextEdit;
class TfrmWrite;
class TvxMailPanel;
class TvxWinRestore;

// The message viewer: one message at a time from the main list or the
// archive's list, fetched from the archive or again from its server, shown
// as text, decoded text, safe HTML or raw source, with its header panel,
// attachments, navigation, junk marking, deletion and replies.
class TfrmView : public QMainWindow {
    Q_OBJECT
public:
    TfrmView(EngineHost& engine, TfrmWrite* write, TfrmTextEdit* textEdit, QWidget* parent = nullptr);
    ~TfrmView() override;

    // Shows the message of a row of the list (a row of the view as shown).
    void Open(std::shared_ptr<ViewSource> source, int row);

    // The commands.
    void TBPreviousClick();
    void TBNextClick();
    void TBJunkClick();
    void TBDeleteClick();
    void TBWriteClick();
    // Reply, reply to all or forward in the compose window.
    void ReplyClick(ReplyMode mode);
    void ShowTextView(bool strip, ViewMode mode);
    void ShowHtmlView();
    void ShowRawView();
    void TBPrintClick();
    void AddToListClick(int kind);  // a ListKind
    void OpenSelectedFileClick();
    void SaveSelectedFileClick();
    void SaveAllFilesClick();
    // Every attachment into a folder, asking before replacing a file there.
    void SaveAllFilesTo(const QString& dir);
    void AddToAddressBookClick();
    void SendNewMessageToClick();

    const std::string& MessageId() const { return messageId_; }
    const MessageView* View() const { return view_.get(); }
    ViewMode Mode() const { return mode_; }
    QString ClickedText() const { return clickedText_; }
    // The entry's text, and which of the entries with that text it is (the
    // first: 0), since two attachments may be named alike.
    void SetClickedText(const QString& text, int occurrence = 0)
    {
        clickedText_ = text;
        clickedOccurrence_ = occurrence;
    }
    // Where the save dialogs open: the folder the user saved in last, else
    // the user's download folder.
    QString SaveFolder() const;
    QString PanelText(int panel) const;
    const ViewSource* Source() const { return source_.get(); }
    // The message's attachments as extracted (name, file).
    std::vector<AttachmentRecord> Attachments() const;

    QToolBar* ToolBar;
    QAction *TBWrite, *TBReply, *TBReplyAll, *TBForward, *TBPrevious, *TBNext, *TBJunk, *TBDelete, *TBText,
        *TBDecode, *TBHtml, *TBRaw, *TBPrint, *TBClose;
    TvxMailPanel* vxMailPanel1;
    HtmlBrowser* WebBrowser1;
    QTextEdit* memoView;
    // Loads the remote pictures of the message on screen, "Block Images"
    // notwithstanding; offered above the HTML view when it left any out.
    QAction* actShowRemoteImages;
    QMenu* pumAttachment;
    QMenu* EmailAddrPopup;
    TvxWinRestore* vxWinRestore1;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void buildStatusBar();
    void buildMenus();
    QWidget* buildRemoteImagesBar();
    bool ensureFolder();
    // The message's text comes from the engine's thread: the archive's copy
    // first, else its server's. A reply for a message the window has moved
    // on from (another message, or closed) is dropped.
    void loadStored(const std::string& id, const std::string& account);
    void loadFromServer(const std::string& id, const std::string& account);
    void finishOpen(bool shown);
    // After a deletion: the row now at `position`, or the window closes
    // when the list is empty.
    void showAfterDeletion(const std::shared_ptr<ViewSource>& source, int position);
    bool showLoaded(const QString& where);
    bool showDefaultView();
    void showNothing();
    // Reply, Reply All and Forward act only on a message shown.
    void enableReplies();
    void fillPanel();
    void updateStatusBar();
    void setStatus(const QString& text);
    void panelReleased(Qt::MouseButton button, const QPoint& globalPos);
    void showText(const QString& text);
    void printDocument(const QTextDocument& document);
    std::optional<AttachmentRecord> clickedAttachment() const;
    // The save dialog for one attachment, and the copy.
    void saveAttachment(const AttachmentRecord& record);

    EngineHost& engine_;
    std::uint64_t opening_ = 0;  // which opening a reply belongs to
    TfrmWrite* write_;
    TfrmTextEdit* textEdit_;
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<MessageView> view_;
    std::shared_ptr<ViewSource> source_;
    std::string messageId_;
    ViewMode mode_ = ViewMode::Text;
    QString clickedText_;
    int clickedOccurrence_ = 0;
    QString saveFolder_;  // empty until the user saved somewhere
    bool loading_ = false;
    bool hasAttachments_ = false;
    bool remoteImagesShown_ = false;  // for the message on screen
    QWidget* remoteImagesBar_;
    std::array<QLabel*, 8> panels_{};
    QProgressBar* progress_;
    QStackedWidget* pages_;
    QAction* attachmentTitle_;
    QAction* addressTitle_;
};

}  // namespace brimwell::ui
