#pragma once

#include "check/Engine.h"
#include "contacts/Contacts.h"
#include "view/Reply.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QTextCursor;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolBar;
class QTreeWidget;

namespace brimwell::ui {

class EngineHost;

class MessageHighlighter;
class Spelling;
class TfrmSpellCheck;
class TfrmAddContacts;
class TfrmContact;
class TvxEdit;
class TvxWinRestore;

// The compose window: made once, reused for every message, shown without
// modality. It gathers the fields, asks its questions and hands the message
// to the engine, which sends it and keeps the sent copy; after a failed send
// the window stays open with everything the user wrote.
class TfrmWrite : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmWrite(EngineHost& engine, QWidget* parent = nullptr);
    ~TfrmWrite() override;

    // A fresh message from the account set's sender and signature. Over a
    // message being written, only when the user agrees to drop it (as
    // closing the window asks); never while a message is being sent.
    // Returns whether the new message was started. `to`, when given, is
    // the new message's recipient.
    bool NewMessage(const QString& to = {});
    // A reply, reply to all or forward of the viewer's message, with the
    // viewer's attachment files; over a message being written as above.
    bool ReplyMessage(ReplyMode mode, const TclMailMessage& viewed, const QStringList& attachments);
    // Refuses (after saying why, or after the user said No) an incomplete
    // message.
    bool ValidateMessage();
    // The message as the fields hold it.
    OutgoingMessage PrepareMessage() const;
    void AddAttachments(const QStringList& paths);
    QStringList AttachmentPaths() const;

    enum class SpellResult { Completed, Cancelled, Off };
    // The check over the whole text; on a cancel the caret and selection are
    // as they were before.
    SpellResult SpellCheck();

    // The commands.
    void TBSendClick();
    void TBSpellingClick();
    // The spelling set-up (the configuration dialog's "Configure Spell
    // Check"), on the checker this window uses.
    void ConfigureSpelling(QWidget* parent);
    // The settings changed: an open message's live spelling marks follow
    // at once; a hidden window takes them with its next message.
    void SettingsChanged();
    void TBAddressClick();
    void TBAttachmentsClick();
    void DeleteAttachment1Click();

    // The engine's reports while a message is sent.
    void OnSendProgress(const std::string& text, int step);

    bool Modified() const { return modified_; }
    QString StatusText() const;
    TvxContacts& Contacts() { return vxContacts1; }
    std::filesystem::path ContactsPath() const;


    QToolBar* ToolBar;
    QAction *TBSend, *TBAddress, *TBCut, *TBCopy, *TBPaste, *TBSpelling, *TBAttachments, *TBPriority, *TBReceipt,
        *TBCancel;
    TvxEdit* edtFrom;
    QPlainTextEdit* edtTo;
    QPlainTextEdit* edtCC;
    TvxEdit* edtSubject;
    QPushButton* Button1;
    QPushButton* Button2;
    QPlainTextEdit* PlusMemo1 = nullptr;
    QTreeWidget* lvAttachments;
    QSplitter* Splitter1;
    QLabel* StatusPanel0 = nullptr;
    QProgressBar* ProgressBar1;
    TvxWinRestore* vxWinRestore1;
    TvxContacts vxContacts1;
    TfrmContact* frmContact;
    TfrmAddContacts* frmAddContacts;
    TfrmSpellCheck* frmSpellCheck;

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAddressPanel();
    void buildToolBar();
    void buildStatusBar();
    void clearMessage();
    // Whether the message in the window may be dropped: yes when there is
    // none or it is unchanged, else the user says.
    bool mayDropMessage();
    void setStatus(const QString& text);
    void setModified() { modified_ = true; }
    void loadContacts();
    void applySpelling();
    // The editor's menu: for a word the dictionary does not know, its
    // suggestions, "Add to dictionary" and "Ignore" above the usual commands.
    void editorMenu(const QPoint& pos);
    void addSpellingActions(QMenu* menu, const QTextCursor& at);

    EngineHost& engine_;
    MessageHighlighter* highlighter_;
    std::unique_ptr<Spelling> spelling_;
    QString idleStatus_;
    QString attachDir_;
    // A reply's place in its thread (empty for other messages).
    std::string inReplyTo_;
    std::vector<std::string> references_;
    bool modified_ = false;
};

}  // namespace brimwell::ui
