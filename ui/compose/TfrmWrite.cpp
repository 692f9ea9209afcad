/*
 * Builds and drives the compose window. The constructor lays out the toolbar, address fields,
 * editor, hidden attachment list and status bar, then loads contacts and sets up spelling.
 * NewMessage starts a message by clearing the fields from the account settings; edits set
 * modified_, which mayDropMessage and closeEvent consult before a message is discarded. Sending
 * runs ValidateMessage and an optional spell check, then hands a snapshot from PrepareMessage to
 * the engine's thread and closes the window only when the result comes back as Sent. Live spelling
 * marks come from the highlighter, switched by applySpelling; the actions that change the
 * checker's words call rehighlight afterwards.
 */
#include "compose/TfrmWrite.h"

#include "app/EngineHost.h"
#include "app/Icons.h"

#include "app/ScreenText.h"
#include "common/FileError.h"
#include "compose/MessageHighlighter.h"
#include "compose/Spelling.h"
#include "compose/TfrmSpellCheck.h"
#include "compose/TfrmSpellSetup.h"
#include "contacts/TfrmAddContacts.h"
#include "contacts/TfrmContact.h"
#include "controls/TvxEdit.h"
#include "controls/TvxWinRestore.h"
#include "mail/Addresses.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMimeType>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace brimwell::ui {

namespace {

const QString kCaption = QStringLiteral("Send Message");
// Hunspell's best come first; a longer menu is read by nobody.
constexpr std::size_t kMaxSuggestions = 8;
const QString kNewMessageStatus = QStringLiteral(" New message");
constexpr int kPathRole = Qt::UserRole;

// The question is the given line, then the spam warning and the question, separated by CR LF.
QString questionText(const char* what)
{
    return QString::fromLatin1(what)
           + QStringLiteral("\r\nMessage may be tagged as spam by recipient's computer.\r\n"
                            "Are you sure you want to send this message?");
}

bool askYesNo(QWidget* parent, const QString& caption, const QString& text)
{
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// A two-line address field: its height is two line spacings plus 10 pixels, and Tab moves to the
// next field instead of typing a tab. Only the name edtTo is announced as To; any other name is
// announced as CC.
QPlainTextEdit* addressMemo(const QString& name, QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setAccessibleName(name == QLatin1String("edtTo") ? QStringLiteral("To") : QStringLiteral("CC"));
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 2 + 10);
    return memo;
}

// The memo's lines joined into one address text.
std::string joinedLines(const QPlainTextEdit* memo)
{
    // Blank lines are dropped before joining: "a@x\n\nb@y\n" splits into four parts, two of them
    // empty, and comes out as "a@x, b@y".
    QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return FromScreen(lines.join(QStringLiteral(", ")));
}

// The editor's text as it is sent: lines ended by CR LF.
std::string bodyText(const QPlainTextEdit* editor)
{
    QString text = editor->toPlainText();
    // Each line break becomes CR LF, so "Hi\nBye" is sent as "Hi\r\nBye".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromScreen(text);
}

// The type a file's content and name say, as the desktop's own programs
// see it (the system's MIME database). An empty file's content says only
// that it is empty: its name decides, or it goes as bytes.
std::string attachmentType(const QString& path)
{
    const QMimeDatabase types;
    QMimeType type = types.mimeTypeForFile(path);
    // Only the zero-size type leads to a second lookup by file extension alone. An empty
    // "notes.txt" thus goes with the type its extension names rather than as zero-size.
    if (type.name() == QLatin1String("application/x-zerosize"))
        type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.name().toStdString();
}

}  // namespace

TfrmWrite::TfrmWrite(EngineHost& engine, QWidget* parent) : QMainWindow(parent), engine_(engine)
{
    setObjectName(QStringLiteral("frmWrite"));
    setWindowTitle(QStringLiteral("Write"));
    setAccessibleName(QStringLiteral("Write"));
    setMinimumSize(550, 460);
    resize(635, 495);
    // Files dropped on the window become attachments through dragEnterEvent and dropEvent.
    setAcceptDrops(true);

    buildToolBar();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(buildAddressPanel());

    PlusMemo1 = new QPlainTextEdit(central);
    PlusMemo1->setObjectName(QStringLiteral("PlusMemo1"));
    PlusMemo1->setAccessibleName(QStringLiteral("Message"));
    PlusMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab stops fall every twelve space widths of the editor's font.
    PlusMemo1->setTabStopDistance(PlusMemo1->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 12);
    PlusMemo1->document()->setDocumentMargin(6);
    // Mouse releases on the text area reach eventFilter, which opens a clicked link.
    PlusMemo1->viewport()->installEventFilter(this);
    PlusMemo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PlusMemo1, &QWidget::customContextMenuRequested, this, &TfrmWrite::editorMenu);
    // The highlighter starts without spell checking; applySpelling switches it on when a message
    // is started.
    highlighter_ = new MessageHighlighter(PlusMemo1->document());
    // Tab goes through the fields in the order a message is written.
    setTabOrder(edtFrom, edtTo);
    setTabOrder(edtTo, edtCC);
    setTabOrder(edtCC, edtSubject);
    setTabOrder(edtSubject, PlusMemo1);

    lvAttachments = new QTreeWidget(central);
    lvAttachments->setObjectName(QStringLiteral("lvAttachments"));
    lvAttachments->setAccessibleName(QStringLiteral("Attachments"));
    lvAttachments->setHeaderLabels({QStringLiteral("Attachments"), QStringLiteral("Path")});
    // The Path column stays hidden. AttachmentPaths reads the full path stored under kPathRole,
    // not this column.
    lvAttachments->setColumnHidden(1, true);
    lvAttachments->setRootIsDecorated(false);
    lvAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvAttachments->setTextElideMode(Qt::ElideRight);
    // The list's right-click menu shows its actions, here only Delete Attachment. The widget-only
    // shortcut keeps Delete working as text deletion in the editor.
    lvAttachments->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* deleteAttachment = new QAction(QStringLiteral("Delete Attachment"), lvAttachments);
    deleteAttachment->setObjectName(QStringLiteral("DeleteAttachment1"));
    deleteAttachment->setShortcut(QKeySequence::Delete);
    deleteAttachment->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteAttachment, &QAction::triggered, this, &TfrmWrite::DeleteAttachment1Click);
    lvAttachments->addAction(deleteAttachment);
    // The list is hidden until AddAttachments adds a row, and it is hidden again when the last row
    // is deleted.
    lvAttachments->hide();

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(PlusMemo1);
    Splitter1->addWidget(lvAttachments);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({460, 150});
    layout->addWidget(Splitter1, 1);
    setCentralWidget(central);
    buildStatusBar();

    // The casts give the initializer list a single element type; qobject_cast turns each entry
    // back into a TvxEdit for the connect. textEdited reports only the user's typing, not setText.
    for (QObject* field : {static_cast<QObject*>(edtFrom), static_cast<QObject*>(edtSubject)})
        connect(qobject_cast<TvxEdit*>(field), &QLineEdit::textEdited, this, &TfrmWrite::setModified);
    // textChanged also fires when code sets the text, as clearMessage and NewMessage do, so
    // NewMessage clears modified_ only after filling the fields.
    for (QPlainTextEdit* memo : {edtTo, edtCC, PlusMemo1})
        connect(memo, &QPlainTextEdit::textChanged, this, &TfrmWrite::setModified);

    // The attach dialog opens in the data folder until a first attachment has been added.
    attachDir_ = ToScreen(engine_.DataDir().string());
    loadContacts();
    // The contact windows are built after loadContacts has filled vxContacts1.
    frmContact = new TfrmContact(vxContacts1, ContactsPath(), this);
    frmAddContacts = new TfrmAddContacts(vxContacts1, ContactsPath(), *frmContact, *edtTo, *edtCC, this);
    // Spelling and the highlighter both exist before any message is started, because clearMessage
    // calls applySpelling, which uses both.
    spelling_ = std::make_unique<Spelling>(engine_.DataDir());
    frmSpellCheck = new TfrmSpellCheck(this);
    vxWinRestore1 = new TvxWinRestore(this, QStringLiteral("Compose"));
    vxWinRestore1->SetDefaults(171, 275, 495, 635);
}

TfrmWrite::~TfrmWrite() = default;

void TfrmWrite::buildToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar->setMovable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(ToolBar);
    // Each entry holds a reference to one of the TB action members, so the loop below assigns each
    // member its new action.
    struct Button {
        QAction*& action;
        const char* name;
        const char* caption;
        Img picture;
        const char* hint;
    };
    const Button buttons[] = {
        {TBSend, "TBSend", "Send", Img::Send, " Send message"},
        {TBAddress, "TBAddress", "Address", Img::AddressBook, " Open address book"},
        {TBCut, "TBCut", "Cut", Img::Cut, " Delete the selected text"},
        {TBCopy, "TBCopy", "Copy", Img::Copy, " Copy the selected text to clipboard"},
        {TBPaste, "TBPaste", "Paste", Img::Paste, " Paste from clipboard"},
        {TBSpelling, "TBSpelling", " Spelling ", Img::Spelling, " Check message spelling"},
        {TBAttachments, "TBAttachments", "Attach", Img::Attachment, " Add attachments"},
        {TBPriority, "TBPriority", "Priority", Img::Priority, " Set HIGH priority"},
        {TBReceipt, "TBReceipt", "Receipt", Img::Receipt, " Ask for return receipt"},
        {TBCancel, "TBCancel", "Close", Img::Close, " Close window"},
    };
    for (const Button& b : buttons) {
        b.action = ToolBar->addAction(Picture(b.picture), QString::fromLatin1(b.caption));
        b.action->setObjectName(QString::fromLatin1(b.name));
        // The leading blank in each hint matches the status text's style, for example
        // kNewMessageStatus.
        b.action->setData(QString::fromLatin1(b.hint));  // panel 0's hint while hovered
        // The filter on each tool button lets eventFilter show the hint on Enter and MouseMove and
        // restore the idle text on Leave.
        if (QWidget* button = ToolBar->widgetForAction(b.action)) {
            button->setObjectName(QString::fromLatin1(b.name) + QStringLiteral("Button"));
            button->setAccessibleName(QString::fromLatin1(b.caption).trimmed());
            button->installEventFilter(this);
        }
    }
    // PrepareMessage reads the checked state of these two as high priority and read receipt.
    TBPriority->setCheckable(true);
    TBReceipt->setCheckable(true);
    ToolBar->installEventFilter(this);
    connect(TBSend, &QAction::triggered, this, &TfrmWrite::TBSendClick);
    connect(TBAddress, &QAction::triggered, this, &TfrmWrite::TBAddressClick);
    // Cut, copy and paste act on the message editor only, even while an address field has focus.
    connect(TBCut, &QAction::triggered, this, [this] { PlusMemo1->cut(); });
    connect(TBCopy, &QAction::triggered, this, [this] { PlusMemo1->copy(); });
    connect(TBPaste, &QAction::triggered, this, [this] { PlusMemo1->paste(); });
    connect(TBSpelling, &QAction::triggered, this, &TfrmWrite::TBSpellingClick);
    connect(TBAttachments, &QAction::triggered, this, &TfrmWrite::TBAttachmentsClick);
    connect(TBCancel, &QAction::triggered, this, &QWidget::close);
    // The keys that close a window of its own on a desktop; closing asks
    // before dropping what was written.
    TBCancel->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
}

QWidget* TfrmWrite::buildAddressPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("AddressPanel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 4);
    auto label = [panel](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text), panel);
        l->setBuddy(buddy);
        return l;
    };
    edtFrom = new TvxEdit(panel);
    edtFrom->setObjectName(QStringLiteral("edtFrom"));
    edtFrom->setAccessibleName(QStringLiteral("From"));
    edtTo = addressMemo(QStringLiteral("edtTo"), panel);
    edtCC = addressMemo(QStringLiteral("edtCC"), panel);
    edtSubject = new TvxEdit(panel);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    edtSubject->setAccessibleName(QStringLiteral("Subject"));
    Button1 = new QPushButton(QStringLiteral("To:"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("CC:"), panel);
    Button2->setObjectName(QStringLiteral("Button2"));
    // The buttons stay out of the tab order: a blank typed after Tab from
    // the subject would press one and be lost. They have keys of their own.
    for (auto [b, key] : {std::pair{Button1, Qt::Key_T}, std::pair{Button2, Qt::Key_C}}) {
        b->setFixedWidth(80);
        b->setFocusPolicy(Qt::NoFocus);
        b->setShortcut(QKeySequence(Qt::ALT | key));
        b->setToolTip(b->shortcut().toString(QKeySequence::NativeText));
        connect(b, &QPushButton::clicked, this, &TfrmWrite::TBAddressClick);
    }
    grid->addWidget(label("From:", edtFrom), 0, 0);
    grid->addWidget(edtFrom, 0, 1);
    // The buttons sit at the top of their cells, level with the first line of the two-line address
    // fields.
    grid->addWidget(Button1, 1, 0, Qt::AlignTop);
    grid->addWidget(edtTo, 1, 1);
    grid->addWidget(Button2, 2, 0, Qt::AlignTop);
    grid->addWidget(edtCC, 2, 1);
    grid->addWidget(label("Subject:", edtSubject), 3, 0);
    grid->addWidget(edtSubject, 3, 1);
    grid->setColumnMinimumWidth(0, 90);
    return panel;
}

void TfrmWrite::buildStatusBar()
{
    StatusPanel0 = new QLabel(this);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setMinimumWidth(200);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar's range of 0 to 4 is the range of step values OnSendProgress shows; a negative step
    // hides the bar.
    ProgressBar1->setRange(0, 4);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedWidth(100);
    ProgressBar1->hide();
    statusBar()->addWidget(StatusPanel0, 1);
    statusBar()->addWidget(ProgressBar1);
    statusBar()->setSizeGripEnabled(true);
    // The status bar's filter restores the idle text when the mouse moves over it.
    statusBar()->installEventFilter(this);
}

void TfrmWrite::loadContacts()
{
    const auto path = ContactsPath();
    std::error_code ec;
    // A missing contacts file is no error: the window starts with no contacts. The error_code form
    // keeps exists from throwing; on an error it returns false and loading is skipped.
    if (!std::filesystem::exists(path, ec))
        return;
    try {
        vxContacts1.Load(path);
    } catch (const FileError& e) {
        // A file that fails to load is reported, and the window is still built with whatever
        // vxContacts1 holds.
        QMessageBox::critical(this, QStringLiteral("Contacts"),
                              ToScreen(e.what()) + QStringLiteral("\n") + ToScreen(e.detail()));
    }
}

std::filesystem::path TfrmWrite::ContactsPath() const { return engine_.DataDir() / kContactsFileName; }

void TfrmWrite::clearMessage()
{
    lvAttachments->clear();
    lvAttachments->hide();
    const TvxMailAccounts& accounts = engine_.config().accounts;
    // The signature follows an empty first line, and the caret is put on that line. A signature
    // "Bob" gives the text "\nBob", and typing starts above it.
    QString text = QStringLiteral("\n") + ToScreen(accounts.Signature);
    PlusMemo1->setPlainText(text);  // also empties the undo history
    PlusMemo1->moveCursor(QTextCursor::Start);
    edtFrom->setText(ToScreen(GetCompleteEmailAddress(accounts.Name, accounts.Address)));
    edtTo->clear();
    edtCC->clear();
    edtSubject->clear();
    // A new message carries no reply threading from the message before.
    inReplyTo_.clear();
    references_.clear();
    // Each new message takes the CheckSpelling setting as it stands now.
    applySpelling();
}

bool TfrmWrite::mayDropMessage()
{
    // A hidden window or an unchanged message is dropped without asking.
    if (!isVisible() || !modified_)
        return true;
    raise();
    activateWindow();
    return askYesNo(this, QStringLiteral("New Message"),
                    QStringLiteral("Are you sure you want to cancel sending this message?"));
}

// The live marks follow the setting as it is when a message is started.
void TfrmWrite::applySpelling()
{
    // Without a checker, the Spelling button's hover hint, read by eventFilter, and its tooltip
    // both give the reason; the tooltip is trimmed of the hint's leading blank.
    if (!spelling_->Checker()) {
        // The button's hint says why it does nothing.
        TBSpelling->setData(spelling_->OffReason());
        TBSpelling->setToolTip(spelling_->OffReason().trimmed());
    }
    const bool on = engine_.config().settings.CheckSpelling && spelling_->Checker();
    // The highlighter is only changed when the wanted state differs from its current one.
    if (on == highlighter_->SpellingOn())
        return;
    if (on)
        highlighter_->SetSpelling([this](const QString& word) { return spelling_->Check(word); });
    else
        highlighter_->SetSpelling({});
}

void TfrmWrite::editorMenu(const QPoint& pos)
{
    // popup returns at once, so the menu is deleted by Qt when it closes instead of here.
    QMenu* menu = PlusMemo1->createStandardContextMenu(pos);
    menu->setObjectName(QStringLiteral("EditorMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addSpellingActions(menu, PlusMemo1->cursorForPosition(pos));
    // Shown without waiting: a chosen entry runs when it is chosen.
    menu->popup(PlusMemo1->viewport()->mapToGlobal(pos));
}

void TfrmWrite::addSpellingActions(QMenu* menu, const QTextCursor& at)
{
    SpellChecker* checker = spelling_->Checker();
    // No spelling entries while the live marks are off, even when a checker exists.
    if (!checker || !highlighter_->SpellingOn())
        return;
    const QTextBlock block = at.block();
    const int position = at.positionInBlock();
    for (const MessageHighlighter::Span& span : MessageHighlighter::Words(block.text())) {
        // The end of a span counts as inside, so a click just after the last letter still picks
        // the word: a span starting at 4 with length 5 matches positions 4 to 9. Only the first
        // matching span is used.
        if (position < span.start || position > span.start + span.length)
            continue;
        const QString word = block.text().mid(span.start, span.length);
        // A known word gets only the standard menu.
        if (spelling_->Check(word))
            return;
        // The spelling entries go above the first standard entry. On an empty menu this is null,
        // and the entries are appended.
        QAction* before = menu->actions().value(0);
        // The word is replaced only while it is still there, as one step
        // to undo.
        const int start = block.position() + span.start;
        const std::vector<std::string> suggestions = checker->Suggest(word.toStdString());
        for (std::size_t i = 0; i < suggestions.size() && i < kMaxSuggestions; ++i) {
            auto* replace = new QAction(QString::fromStdString(suggestions[i]), menu);
            // The suggestion's text is copied into the handler. Before replacing, the handler
            // checks that the same word still sits at the recorded place; if the text has changed
            // since, nothing happens.
            connect(replace, &QAction::triggered, this, [this, start, word, text = replace->text()] {
                QTextCursor c(PlusMemo1->document());
                c.setPosition(start);
                // QString lengths count UTF-16 units, as document positions do, so the selection
                // covers exactly the word.
                c.setPosition(start + int(word.size()), QTextCursor::KeepAnchor);
                if (c.selectedText() == word)
                    c.insertText(text);
            });
            menu->insertAction(before, replace);
        }
        auto* add = new QAction(QStringLiteral("Add to dictionary"), menu);
        connect(add, &QAction::triggered, this, [this, checker, word] {
            try {
                // A failure to add is reported, and the marks are redrawn either way.
                checker->AddToPersonal(word.toStdString());
            } catch (const std::runtime_error& e) {
                QMessageBox::warning(this, QStringLiteral("Spell Check"), QString::fromStdString(e.what()));
            }
            highlighter_->rehighlight();
        });
        // For the rest of the run, as the check dialog's "Ignore All".
        auto* ignore = new QAction(QStringLiteral("Ignore"), menu);
        connect(ignore, &QAction::triggered, this, [this, checker, word] {
            checker->IgnoreAll(word.toStdString());
            highlighter_->rehighlight();
        });
        menu->insertSeparator(before);  // a separator at the top collapses away
        menu->insertAction(before, add);
        menu->insertAction(before, ignore);
        menu->insertSeparator(before);
        return;
    }
}

TfrmWrite::SpellResult TfrmWrite::SpellCheck()
{
    SpellChecker* checker = spelling_->Checker();
    if (!checker) {
        // Off is neither a completion nor a cancel: TBSpellingClick shows no box for it, and
        // TBSendClick goes on sending without asking.
        setStatus(spelling_->OffReason());
        return SpellResult::Off;
    }
    if (!spelling_->Warning().isEmpty())
        setStatus(spelling_->Warning());
    // The caret and selection are saved for a cancel; after a completed check the caret stays
    // where the dialog left it.
    const QTextCursor before = PlusMemo1->textCursor();
    // The check runs over the whole text from its start.
    PlusMemo1->moveCursor(QTextCursor::Start);
    const bool completed = frmSpellCheck->Run(*PlusMemo1, *checker);
    // Words ignored or added in the dialog lose their marks.
    highlighter_->rehighlight();
    if (!completed) {
        PlusMemo1->setTextCursor(before);
        return SpellResult::Cancelled;
    }
    return SpellResult::Completed;
}

void TfrmWrite::TBSpellingClick()
{
    const SpellResult result = SpellCheck();
    // For Off, SpellCheck has already put the reason in the status bar.
    if (result == SpellResult::Off)
        return;
    QMessageBox::information(this, QStringLiteral("Spell Check"),
                             result == SpellResult::Completed ? QStringLiteral("Spell Check is completed.")
                                                              : QStringLiteral("Spell Check cancelled."));
}

void TfrmWrite::ConfigureSpelling(QWidget* parent)
{
    // The set-up dialog opens over the caller's window, or over this window when no parent is
    // given.
    TfrmSpellSetup setup(parent ? parent : this);
    setup.Run(*spelling_);
    // A word taken out is marked again at once.
    highlighter_->rehighlight();
}

void TfrmWrite::SettingsChanged()
{
    // A hidden window picks up the setting at the next clearMessage.
    if (isVisible())
        applySpelling();
}

bool TfrmWrite::NewMessage(const QString& to)
{
    // The message on its way stays until it has gone (the window closes
    // then); one being written stays unless the user drops it.
    const bool keep = engine_.Sending() || !mayDropMessage();
    show();
    raise();
    activateWindow();
    if (keep)
        return false;
    clearMessage();
    edtTo->setPlainText(to);
    edtTo->moveCursor(QTextCursor::Start);
    edtTo->setFocus();
    // Filling the To field fired textChanged and set modified_, so the flag is cleared after the
    // fields are filled.
    modified_ = false;
    setStatus(kNewMessageStatus);
    // Hover hints fall back to this text when the mouse leaves a button.
    idleStatus_ = kNewMessageStatus;
    return true;
}

bool TfrmWrite::ValidateMessage()
{
    // To is checked before From, so only one error is reported. The checks test for empty text
    // only; a field of blanks passes.
    const char* missing = nullptr;
    if (edtTo->toPlainText().isEmpty())
        missing = "Recipient's address cannot be empty.";
    else if (edtFrom->text().isEmpty())
        missing = "Sender's address cannot be empty.";
    if (missing) {
        QMessageBox::critical(this, kCaption, QString::fromLatin1(missing));
        return false;
    }
    // The subject and body questions come only after the required fields pass, and a No on either
    // stops the send.
    if (edtSubject->text().isEmpty() && !askYesNo(this, kCaption, questionText("The subject line is empty.")))
        return false;
    if (PlusMemo1->toPlainText().isEmpty() && !askYesNo(this, kCaption, questionText("The message body is empty.")))
        return false;
    return true;
}

OutgoingMessage TfrmWrite::PrepareMessage() const
{
    OutgoingMessage m;
    m.From = FromScreen(edtFrom->text());
    m.To = joinedLines(edtTo);
    m.Cc = joinedLines(edtCC);
    m.Subject = FromScreen(edtSubject->text());
    m.Body = bodyText(PlusMemo1);
    // One type is pushed for each path in the same order, so Attachments and AttachmentTypes stay
    // index-aligned.
    for (const QString& path : AttachmentPaths()) {
        m.Attachments.push_back(path.toStdString());
        m.AttachmentTypes.push_back(attachmentType(path));
    }
    m.HighPriority = TBPriority->isChecked();
    m.ReadReceipt = TBReceipt->isChecked();
    m.InReplyTo = inReplyTo_;
    m.References = references_;
    return m;
}

void TfrmWrite::TBSendClick()
{
    if (engine_.Busy()) {
        QMessageBox::information(nullptr, kCaption, QStringLiteral("Wait for Brimwell to finish checking mail."));
        return;
    }
    // While a message is already on its way, a further Send does nothing.
    if (engine_.Sending() || !ValidateMessage())
        return;
    // The check runs only when the setting is on. Only a cancelled check asks whether to send
    // anyway; a completed check or Off goes straight on.
    if (engine_.config().settings.CheckSpelling && SpellCheck() == SpellResult::Cancelled
        && !askYesNo(this, QStringLiteral("Spell Check"),
                     QStringLiteral("Spell Check cancelled. Do you want to send anyway?")))
        return;
    // The engine sends on its own thread; the window stays live and shows
    // the progress, and closes once the message has gone.
    auto result = std::make_shared<SendResult>(SendResult::Refused);
    const std::string refused = engine_.Start(
        Operation::Send,
        [message = PrepareMessage(), result](Engine& e, Engine::Ticket t) { *result = e.Send(message, std::move(t)); },
        [this, result] {
            if (*result != SendResult::Sent)
                return;
            // The flag is cleared first so that closing does not ask about dropping the message.
            modified_ = false;
            close();
        });
    // A non-empty string means the engine refused to start, and the text says why.
    if (!refused.empty())
        QMessageBox::information(this, kCaption, ToScreen(refused));
}

void TfrmWrite::OnSendProgress(const std::string& text, int step)
{
    setStatus(ToScreen(text));
    // A negative step ends the progress display; step 2, for example, fills half of the 0 to 4
    // bar.
    if (step < 0) {
        ProgressBar1->hide();
        return;
    }
    ProgressBar1->setValue(step);
    ProgressBar1->show();
}

void TfrmWrite::TBAddressClick()
{
    frmAddContacts->ShowPicker();
}

void TfrmWrite::TBAttachmentsClick()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Attach"), attachDir_,
                                                            QStringLiteral("All files (*)"));
    AddAttachments(paths);
}

void TfrmWrite::AddAttachments(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QFileIconProvider icons;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        auto* row = new QTreeWidgetItem(lvAttachments, {info.fileName(), info.absoluteFilePath()});
        row->setIcon(0, icons.icon(info));
        row->setData(0, kPathRole, info.absoluteFilePath());
        row->setToolTip(0, info.absoluteFilePath());
    }
    // The next attach dialog opens in the folder of the first file just added.
    attachDir_ = QFileInfo(paths.front()).absolutePath();
    lvAttachments->show();
    // Attachments send no text signal, so the flag is set here.
    modified_ = true;
}

QStringList TfrmWrite::AttachmentPaths() const
{
    QStringList paths;
    for (int i = 0; i < lvAttachments->topLevelItemCount(); ++i)
        paths << lvAttachments->topLevelItem(i)->data(0, kPathRole).toString();
    return paths;
}

void TfrmWrite::DeleteAttachment1Click()
{
    const auto selected = lvAttachments->selectedItems();
    if (selected.isEmpty())
        return;
    // Deleting the items removes them from the tree.
    qDeleteAll(selected);
    if (lvAttachments->topLevelItemCount() == 0)
        lvAttachments->hide();
    modified_ = true;
}

QString TfrmWrite::StatusText() const { return StatusPanel0->text(); }

void TfrmWrite::setStatus(const QString& text) { StatusPanel0->setText(text); }

void TfrmWrite::closeEvent(QCloseEvent* e)
{
    // Closing is refused silently while a message is on its way; the send's completion handler
    // closes the window after a Sent result.
    if (engine_.Sending()) {
        e->ignore();
        return;
    }
    if (!mayDropMessage()) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

void TfrmWrite::dragEnterEvent(QDragEnterEvent* e)
{
    // Only drags that carry URLs are accepted; dropEvent then keeps only the ones that are local
    // files.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmWrite::dropEvent(QDropEvent* e)
{
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls()) {
        // Folders and non-local URLs are skipped without a word; if none are left, AddAttachments
        // does nothing.
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            paths << url.toLocalFile();
    }
    AddAttachments(paths);
    e->acceptProposedAction();
}

bool TfrmWrite::eventFilter(QObject* watched, QEvent* event)
{
    // Filters are installed in buildToolBar before the editor exists, and the status panel is made
    // last, so events before it exists are passed straight on.
    if (!StatusPanel0)  // still being built
        return QMainWindow::eventFilter(watched, event);
    if (watched == PlusMemo1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // A click on a link opens it, unless the user was selecting text.
        const auto* me = static_cast<QMouseEvent*>(event);
        // A release that ends a text selection does not open a link.
        if (me->button() == Qt::LeftButton && !PlusMemo1->textCursor().hasSelection()) {
            const QTextCursor c = PlusMemo1->cursorForPosition(me->position().toPoint());
            QString link = MessageHighlighter::LinkAt(c.block().text(), c.positionInBlock());
            if (!link.isEmpty()) {
                if (link.contains(QLatin1Char('@')) && !link.contains(QLatin1Char(':')))
                    link.prepend(QStringLiteral("mailto:"));
                else if (link.startsWith(QLatin1String("www.")))
                    link.prepend(QStringLiteral("http://"));
                QDesktopServices::openUrl(QUrl(link));
            }
        }
    }
    const auto type = event->type();
    // Hover hints are held back while sending, so the progress text stays in the status bar.
    if ((type == QEvent::Enter || type == QEvent::Leave || type == QEvent::MouseMove) && !engine_.Sending()) {
        QString hint = idleStatus_;
        auto* button = qobject_cast<QToolButton*>(watched);
        // On Leave, and for any watched object that is not a tool button with an action, the idle
        // text comes back.
        if (button && button->defaultAction() && type != QEvent::Leave)
            hint = button->defaultAction()->data().toString();
        setStatus(hint);
    }
    // The event always goes on, so the editor still handles the mouse release itself.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace brimwell::ui
