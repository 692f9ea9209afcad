/*
 * The message viewer window: a tool bar, an address panel, a hidden bar offering remote images, a
 * stacked text pane and HTML browser, and a status bar of fixed-width panels. Open takes a row of
 * a ViewSource and marks it read. It then reads the stored copy on the engine and, when there is
 * none and the row names an account, fetches it from the server. Each late answer is checked
 * against the opening_ counter, which every Open and every close raises, so an answer for a
 * message already left does nothing. A loaded message goes into the MessageView, from which the
 * Text, Decode, HTML and Raw views are all rendered. view_ and its TempFolder are created by the
 * first Open that gets that far and are kept from then on.
 */
#include "view/TfrmView.h"

#include "app/EngineHost.h"
#include "app/Icons.h"

#include "app/ScreenText.h"
#include "check/Engine.h"
#include "common/FileError.h"
#include "compose/MessageHighlighter.h"
#include "controls/TvxWinRestore.h"
#include "mail/MailMessage.h"
#include "store/Mailbox.h"
#include "view/HtmlBrowser.h"
#include "view/StoredMessage.h"
#include "view/TvxMailPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

// Widths in pixels, one for each status panel by index. 0 is the status text and the only one that
// stretches; 1 carries the progress bar; 2 says Junk or Clean; 3 names the view mode; 4 and 5 hold
// the junk and attachment pictures; 6 says where the message came from; 7 holds the learnt
// probability.
constexpr std::array<int, 8> kPanelWidths = {250, 100, 50, 50, 25, 25, 50, 50};
constexpr int kButtonPadding = 10;  // pixels around a tool button's caption
// Status texts begin with a blank, as the tool bar's hints do.
const QString kDone = QStringLiteral(" Done");

QDateTime toQDateTime(DateTime value)
{
    // A value of zero or below means the message has no date and gives a null QDateTime.
    if (value <= 0)
        return {};
    const DateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

// The pictures of the status bar's junk and attachment panels.
QPixmap panelPicture(Img which)
{
    return Picture(which).pixmap(16, 16);
}

}  // namespace

TfrmView::TfrmView(EngineHost& engine, TfrmWrite* write, TfrmTextEdit* textEdit, QWidget* parent)
    : QMainWindow(parent, Qt::Window), engine_(engine), write_(write), textEdit_(textEdit)
{
    setObjectName(QStringLiteral("frmView"));
    setWindowTitle(QStringLiteral("Viewing Message"));
    setMinimumSize(680, 500);
    resize(732, 500);
    // The tool bar is added first so that it sits above the central widget built next.
    buildToolBar();
    vxMailPanel1 = new TvxMailPanel(this);
    vxMailPanel1->Margins() = {20, 40, 6, 5};
    vxMailPanel1->BorderColor = palette().color(QPalette::Button);
    connect(vxMailPanel1, &TvxMailPanel::Released, this, &TfrmView::panelReleased);
    memoView = new QTextEdit(this);
    memoView->setObjectName(QStringLiteral("memoView"));
    memoView->setAccessibleName(QStringLiteral("Message text"));
    memoView->setReadOnly(true);
    memoView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    new MessageHighlighter(memoView->document());
    WebBrowser1 = new HtmlBrowser(this);
    pages_ = new QStackedWidget(this);
    // Page 0 is the plain-text pane and page 1 the HTML browser; only one of them shows at a time.
    pages_->addWidget(memoView);
    pages_->addWidget(WebBrowser1);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(vxMailPanel1);
    // The remote-images bar sits between the address panel and the message, hidden until an HTML
    // view has left something out.
    layout->addWidget(buildRemoteImagesBar());
    layout->addWidget(pages_, 1);
    setCentralWidget(central);
    buildStatusBar();
    buildMenus();

    vxWinRestore1 = new TvxWinRestore(this, QStringLiteral("View"));
    vxWinRestore1->SetDefaults(167, 235, 500, 732);
    vxWinRestore1->ReportError = [](const QString& text) { QMessageBox::critical(nullptr, QStringLiteral("Error"), text); };
    // view_ does not exist yet, so Reply, Reply All and Forward start disabled.
    enableReplies();
}

TfrmView::~TfrmView() = default;

void TfrmView::buildToolBar()
{
    ToolBar = addToolBar(QStringLiteral("Viewer"));
    ToolBar->setObjectName(QStringLiteral("ViewToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setIconSize(QSize(24, 24));
    struct Button {
        QAction** action;
        const char *name, *text, *hint;
        Img picture;
    };
    // Each hint goes into its action's data, and eventFilter puts it into the status text while
    // the mouse is over the button.
    const Button buttons[] = {
        {&TBWrite, "TBWrite", "Write", " Compose a new message", Img::Write},
        {&TBReply, "TBReply", "Reply", " Reply to sender of message", Img::Reply},
        {&TBReplyAll, "TBReplyAll", "Reply All", " Reply to sender and recipients of message", Img::ReplyAll},
        {&TBForward, "TBForward", "Forward", " Forward message to someone else", Img::Forward},
        {&TBPrevious, "TBPrevious", "Previous", " View previous message", Img::Previous},
        {&TBNext, "TBNext", "Next", " View next message", Img::Next},
        {&TBJunk, "TBJunk", "Junk", " Toggle junk status of message", Img::Junk},
        {&TBDelete, "TBDelete", "Delete", " Delete this message", Img::Delete},
        {&TBText, "TBText", "Text", " View as plain text", Img::PlainText},
        {&TBDecode, "TBDecode", "Decode", " Strip HTML from text message", Img::StripHtml},
        {&TBHtml, "TBHtml", "Html", " View as HTML message", Img::Html},
        {&TBRaw, "TBRaw", "Raw", " View raw message format", Img::Raw},
        {&TBPrint, "TBPrint", "Print", " Done", Img::Print},
        {&TBClose, "TBClose", "Close", " Close window", Img::Close},
    };
    for (const Button& b : buttons) {
        QAction* a = ToolBar->addAction(Picture(b.picture), QString::fromLatin1(b.text));
        a->setObjectName(QString::fromLatin1(b.name));
        a->setData(QString::fromLatin1(b.hint));
        *b.action = a;
        // A separator follows Forward, Delete and Raw, closing the groups of compose, message,
        // view and print/close buttons.
        if (a == TBForward || a == TBDelete || a == TBRaw)
            ToolBar->addSeparator();
        if (QWidget* w = ToolBar->widgetForAction(a)) {
            // Filtered so that hovering over a button shows its hint.
            w->installEventFilter(this);
            // A tool button pads its caption with a blank on each side; with
            // fourteen buttons that is more than the window's designed width,
            // and the last ones would hide behind the extension button.
            const int caption = w->fontMetrics().horizontalAdvance(a->text());
            w->setMaximumWidth(std::max(caption, ToolBar->iconSize().width()) + kButtonPadding);
        }
    }
    // The tool bar itself is filtered as well, so moving onto its empty part puts " Done" back.
    ToolBar->installEventFilter(this);
    connect(TBWrite, &QAction::triggered, this, &TfrmView::TBWriteClick);
    connect(TBReply, &QAction::triggered, this, [this] { ReplyClick(ReplyMode::Reply); });
    connect(TBReplyAll, &QAction::triggered, this, [this] { ReplyClick(ReplyMode::ReplyAll); });
    connect(TBForward, &QAction::triggered, this, [this] { ReplyClick(ReplyMode::Forward); });
    connect(TBPrevious, &QAction::triggered, this, &TfrmView::TBPreviousClick);
    connect(TBNext, &QAction::triggered, this, &TfrmView::TBNextClick);
    connect(TBJunk, &QAction::triggered, this, &TfrmView::TBJunkClick);
    connect(TBDelete, &QAction::triggered, this, &TfrmView::TBDeleteClick);
    // Text follows the StripHTML setting, while Decode always strips.
    connect(TBText, &QAction::triggered, this,
            [this] { ShowTextView(engine_.config().settings.StripHTML, ViewMode::Text); });
    connect(TBDecode, &QAction::triggered, this, [this] { ShowTextView(true, ViewMode::Decode); });
    connect(TBHtml, &QAction::triggered, this, &TfrmView::ShowHtmlView);
    connect(TBRaw, &QAction::triggered, this, &TfrmView::ShowRawView);
    connect(TBPrint, &QAction::triggered, this, &TfrmView::TBPrintClick);
    connect(TBClose, &QAction::triggered, this, &QWidget::close);
    // The keys that close a window of its own on a desktop.
    TBClose->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
}

QWidget* TfrmView::buildRemoteImagesBar()
{
    actShowRemoteImages = new QAction(QIcon::fromTheme(QStringLiteral("image-x-generic")),
                                      QStringLiteral("Show remote images"), this);
    actShowRemoteImages->setObjectName(QStringLiteral("actShowRemoteImages"));
    connect(actShowRemoteImages, &QAction::triggered, this, [this] {
        // Lifts BlockImages for the message now shown only, because Open sets the flag back to
        // false.
        remoteImagesShown_ = true;
        ShowHtmlView();
    });
    remoteImagesBar_ = new QWidget(this);
    remoteImagesBar_->setObjectName(QStringLiteral("RemoteImagesBar"));
    auto* layout = new QHBoxLayout(remoteImagesBar_);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* button = new QToolButton(remoteImagesBar_);
    button->setDefaultAction(actShowRemoteImages);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(button);
    layout->addStretch(1);
    // Shown only by ShowHtmlView, and only when blocking changed the page.
    remoteImagesBar_->hide();
    return remoteImagesBar_;
}

void TfrmView::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar2"));
    bar->setSizeGripEnabled(true);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setFixedWidth(kPanelWidths[i]);
        // Panels 4 and 5 hold pictures and are centred; the rest are text, left-aligned.
        label->setAlignment(i == 4 || i == 5 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        panels_[i] = label;
        // Only panel 0 gets a stretch factor, so it takes whatever width the fixed panels leave.
        bar->addWidget(label, i == 0 ? 1 : 0);
    }
    // The progress bar is a child of panel 1, laid over it with a two-pixel inset (96 pixels wide
    // for a 100-pixel panel).
    progress_ = new QProgressBar(panels_[1]);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setTextVisible(false);
    progress_->setGeometry(2, 2, kPanelWidths[1] - 4, 14);
    progress_->hide();
}

// at() throws for a panel number outside the array.
QString TfrmView::PanelText(int panel) const { return panels_.at(std::size_t(panel))->text(); }

void TfrmView::setStatus(const QString& text) { panels_[0]->setText(text); }

std::vector<AttachmentRecord> TfrmView::Attachments() const
{
    return view_ ? view_->Attachments() : std::vector<AttachmentRecord>{};
}

bool TfrmView::ensureFolder()
{
    // Created once. If creating it throws, the error is shown and false returned, and because
    // view_ stays null the next Open tries again.
    if (view_)
        return true;
    try {
        folder_ = std::make_unique<TempFolder>(engine_.DataDir() / "Temp");
        view_ = std::make_unique<MessageView>(*folder_);
        return true;
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QString::fromLatin1(kFileErrorCaption), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// ---------------------------------------------------------------- opening

void TfrmView::Open(std::shared_ptr<ViewSource> source, int row)
{
    // Cleared before any refusal below, so a refused Open leaves no message id.
    messageId_.clear();
    // The fetch of the message being left is of no use any more.
    if (loading_ && engine_.Gate().Running(Operation::ViewerFetch))
        engine_.RequestStop();
    // Raised even when this Open is refused, so answers still due for the message left behind are
    // ignored.
    ++opening_;
    loading_ = false;
    source_ = std::move(source);
    // Refused while the engine is busy or sending, without a source, for a row outside it, or
    // without a folder. The window is then neither shown nor changed, and loading_ stays false.
    if (engine_.Busy() || engine_.Sending() || !source_ || row < 0 || row >= source_->Count() || !ensureFolder())
        return;
    loading_ = true;
    engine_.Post([](Engine& e) { e.SetViewerOpen(true); });
    show();
    raise();
    // Rows count from zero, so row 0 of 12 reads "Viewing Message 1 of 12".
    setWindowTitle(QStringLiteral("Viewing Message %1 of %2").arg(row + 1).arg(source_->Count()));
    const std::string id = source_->MessageId(row);
    const std::string account = source_->Account(row);
    messageId_ = id;
    engine_.Post([id, archive = source_->IsArchive()](Engine& e) {
        e.MarkRead(id);
        if (archive)
            e.RefreshListStatus();
    });
    // The source's own row is marked as well, so its list shows the change at once.
    source_->MarkRead(id);
    setStatus(QStringLiteral(" Retreiving message..."));
    // Nothing of the message shown before (its text, its attachments) is
    // left for Reply or Forward to take, should this one not come.
    view_->Clear();
    enableReplies();
    hasAttachments_ = false;
    remoteImagesShown_ = false;
    // loading_ stays true until finishOpen, which keeps the tool bar hints from overwriting "
    // Retreiving message...".
    loadStored(id, account);
}

namespace {

struct StoredText {
    std::optional<Lines> lines;
    bool unreadable = false;
};

}  // namespace

void TfrmView::loadStored(const std::string& id, const std::string& account)
{
    // Captured so the answer can tell whether another Open or a close came in the meantime.
    const std::uint64_t opening = opening_;
    engine_.Run<StoredText>(
        [id](Engine& e) {
            try {
                // Runs on the engine. A read that throws becomes unreadable, which is reported on
                // the window thread and stops any server fetch.
                return StoredText{ReadStoredMessage(e.Archive(), e.index(), id), false};
            } catch (const std::exception&) {
                return StoredText{std::nullopt, true};
            }
        },
        [this, opening, id, account](StoredText stored) {
            if (opening != opening_)
                return;
            if (stored.unreadable)
                QMessageBox::critical(this, QStringLiteral("Reading Message"), QString::fromLatin1(kMailboxReadError));
            if (stored.lines) {
                view_->Load(std::move(*stored.lines));
                finishOpen(showLoaded(QStringLiteral("Local")));
            } else if (!stored.unreadable && !account.empty()) {
                loadFromServer(id, account);
            } else {
                finishOpen(false);
            }
        });
}

void TfrmView::loadFromServer(const std::string& id, const std::string& account)
{
    const std::uint64_t opening = opening_;
    // Shared so the lines written on the engine outlive the work function until the completion
    // runs.
    auto fetched = std::make_shared<std::optional<Lines>>();
    const std::string refused = engine_.Start(
        Operation::ViewerFetch,
        [id, account, fetched](Engine& e, Engine::Ticket t) {
            *fetched = e.FetchForViewer(account, id, std::move(t));
            e.UpdateStatistics();
        },
        [this, opening, fetched] {
            if (opening != opening_)
                return;
            // A fetch that found nothing, or an empty message, counts as not available.
            if (!*fetched || (*fetched)->empty()) {
                finishOpen(false);
                return;
            }
            view_->Load(std::move(**fetched));
            finishOpen(showLoaded(QStringLiteral("Server")));
        });
    // A non-empty text means the engine refused to start the fetch, so the open ends at once and
    // no completion runs for it.
    if (!refused.empty())
        finishOpen(false);
}

void TfrmView::finishOpen(bool shown)
{
    // A message that did not arrive, or whose view failed to build, empties the view and says so
    // in a dialog.
    if (!shown) {
        view_->Clear();
        showNothing();
    }
    enableReplies();
    updateStatusBar();
    // Cleared last, so tool bar hints stay quiet until the status bar shows the result.
    loading_ = false;
}

bool TfrmView::showLoaded(const QString& where)
{
    fillPanel();
    // Panel 6 reads "Local" for the stored copy or "Server" for a fetched one.
    panels_[6]->setText(where);
    // The panel paints when control returns to the event loop, once the view
    // is built. Letting events run here to paint it first let a click (Next,
    // Close) or a picture's arrival re-enter the viewer halfway through
    // opening this message.
    return showDefaultView();
}

bool TfrmView::showDefaultView()
{
    const Settings& s = engine_.config().settings;
    try {
        if (s.ViewHTML)
            ShowHtmlView();
        else
            ShowTextView(s.StripHTML, ViewMode::Text);
        return true;
    } catch (const std::exception&) {
        // A view that throws while being built makes the open fail, and finishOpen then blanks the
        // window.
        return false;
    }
}

void TfrmView::enableReplies()
{
    // Reply, Reply All and Forward need a loaded message.
    const bool message = view_ && !view_->Empty();
    for (QAction* a : {TBReply, TBReplyAll, TBForward})
        a->setEnabled(message);
}

void TfrmView::showNothing()
{
    vxMailPanel1->Items.clear();
    vxMailPanel1->SubjectText.clear();
    vxMailPanel1->SetDate({});
    vxMailPanel1->AddItem(TAddrItem::To, QStringLiteral(" "));
    vxMailPanel1->UpdatePanel();
    memoView->clear();
    WebBrowser1->Blank();
    pages_->setCurrentWidget(memoView);
    remoteImagesBar_->hide();
    panels_[5]->clear();
    panels_[6]->clear();
    QMessageBox::information(this, QStringLiteral("Retreive Message"),
                             QStringLiteral("Message is not available for viewing."));
}

void TfrmView::fillPanel()
{
    const TclMailMessage& m = view_->Message();
    TvxMailPanel* panel = vxMailPanel1;
    panel->Items.clear();
    panel->SubjectText = ToScreen(m.Subject);
    panel->SetDate(toQDateTime(m.Date));
    panel->AddItem(TAddrItem::From, ToScreen(m.From));
    // To, CC and BCC addresses are added in that order, each trimmed.
    for (const auto& [kind, list] : {std::pair{int(TAddrItem::To), &m.ToList}, std::pair{int(TAddrItem::CC), &m.CCList},
                                     std::pair{int(TAddrItem::BCC), &m.BCCList}})
        for (const std::string& address : *list)
            panel->AddItem(kind, ToScreen(address).trimmed());
    hasAttachments_ = false;
    for (const auto& body : m.Bodies) {
        const auto* attachment = dynamic_cast<const TclAttachmentBody*>(body.get());
        if (!attachment)
            continue;
        panel->AddItem(TAddrItem::Attach,
                       attachment->FileName.empty() ? QStringLiteral("unknown.att") : ToScreen(attachment->FileName));
        hasAttachments_ = true;
    }
    panels_[5]->setPixmap(hasAttachments_ ? panelPicture(Img::Attachment) : QPixmap());
    panel->UpdatePanel();
}

void TfrmView::updateStatusBar()
{
    // Without a source the row is -1, and every panel gets its no-message value.
    const int row = source_ ? source_->Current() : -1;
    const bool junk = source_ && source_->IsJunk(row);
    panels_[2]->setText(junk ? QStringLiteral("Junk") : QStringLiteral("Clean"));
    panels_[3]->setText(QString::fromLatin1(ViewModeName(mode_)));
    panels_[4]->setPixmap(panelPicture(junk ? Img::Junk : Img::NotJunk));
    // The learning stage's verdict, when the check's row carries one.
    const std::optional<double> learned = source_ ? source_->Learned(row) : std::nullopt;
    // The probability is shown as a whole percentage, so 0.873 reads "87%".
    panels_[7]->setText(learned ? QString::number(*learned * 100.0, 'f', 0) + QLatin1Char('%') : QString());
    panels_[7]->setToolTip(learned ? QStringLiteral("Learnt junk probability") : QString());
    // What decided: in the status text for a junk message (a black-list hit
    // and a heuristic's guess read differently), in the tool tips always.
    const QString why = source_ ? source_->Why(row) : QString();
    panels_[2]->setToolTip(why);
    statusBar()->setToolTip(why);
    // Only a junk message with a reason replaces the status text; a clean one keeps " Done".
    if (junk && !why.isEmpty())
        setStatus(QStringLiteral(" ") + why);
}

// ---------------------------------------------------------------- the views

void TfrmView::showText(const QString& text)
{
    // Blanking drops the HTML page, its pictures still loading and its file list, so nothing of it
    // shows behind the text.
    WebBrowser1->Blank();
    remoteImagesBar_->hide();
    // The pane gives new text the format at its cursor, which the Raw view
    // leaves bold: every text starts plain.
    memoView->setCurrentCharFormat(QTextCharFormat());
    memoView->setPlainText(text);
    memoView->moveCursor(QTextCursor::Start);
    pages_->setCurrentWidget(memoView);
}

void TfrmView::ShowTextView(bool strip, ViewMode mode)
{
    if (!view_)
        return;
    mode_ = mode;
    showText(QString::fromStdString(view_->TextView(strip)));
    setStatus(kDone);
    updateStatusBar();
}

void TfrmView::ShowHtmlView()
{
    if (!view_)
        return;
    const Settings& s = engine_.config().settings;
    // The BlockImages setting holds unless "Show remote images" was clicked for this message.
    const bool blockImages = s.BlockImages && !remoteImagesShown_;
    const std::optional<std::string> html = view_->HtmlView(blockImages, s.BlockScripts);
    if (!html) {
        // A message with no HTML falls back to its text, unstripped, and the mode becomes Text.
        ShowTextView(false, ViewMode::Text);
        return;
    }
    // Offered only when blocking left something out.
    remoteImagesBar_->setVisible(blockImages && *html != view_->HtmlView(false, s.BlockScripts));
    mode_ = ViewMode::Html;
    setStatus(QStringLiteral(" Loading HTML..."));
    QStringList files;
    for (const AttachmentRecord& r : view_->Attachments())
        files << QString::fromStdString(r.FilePath.string());
    // Only the message's extracted attachments may be read by the browser's resource loader.
    WebBrowser1->SetLocalFiles(files);
    // Set before ShowHtml, because the browser asks for pictures while it lays out the new page.
    WebBrowser1->SetRemoteImages(!blockImages);
    WebBrowser1->ShowHtml(QString::fromStdString(*html));
    pages_->setCurrentWidget(WebBrowser1);
    // The text pane is emptied, since only the HTML page shows now.
    memoView->clear();
    setStatus(kDone);
    updateStatusBar();
}

void TfrmView::ShowRawView()
{
    if (!view_)
        return;
    const RawView raw = view_->Raw();
    showText(QString::fromStdString(raw.text));
    // Byte offsets of the UTF-8 text become positions in the document, which
    // holds each CR LF as one line break; the names lie in the header, so
    // only its bytes are counted.
    QTextCursor cursor(memoView->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    std::size_t byte = 0;
    int position = 0;
    // The spans must come in rising offset order, because each gap is counted from the previous
    // one. For example, the bytes "A: é\r\n" (7 bytes) decode to 6 characters, less 1 for the CR
    // LF, so the next line's name starts at position 5.
    for (const TextSpan& span : raw.boldNames) {
        const std::string_view before(raw.text.data() + byte, span.offset - byte);
        position += int(QString::fromUtf8(before.data(), qsizetype(before.size())).size());
        for (std::size_t at = before.find("\r\n"); at != std::string_view::npos; at = before.find("\r\n", at + 2))
            --position;
        byte = span.offset;
        // The length is counted in characters only, so a name is taken to hold no line break.
        const int length = int(QString::fromUtf8(raw.text.data() + byte, qsizetype(span.length)).size());
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(bold);
    }
    memoView->moveCursor(QTextCursor::Start);
    mode_ = ViewMode::Raw;
    setStatus(kDone);
    updateStatusBar();
}

// ---------------------------------------------------------------- window

void TfrmView::closeEvent(QCloseEvent* e)
{
    // A fetch of the message being left is of no use any more.
    if (loading_ && engine_.Gate().Running(Operation::ViewerFetch))
        engine_.RequestStop();
    // Raised so a stored read or fetch that answers after the close changes nothing.
    ++opening_;
    loading_ = false;
    // The engine is told the viewer is closed, matching the SetViewerOpen(true) of each successful
    // Open.
    engine_.Post([](Engine& engine) { engine.SetViewerOpen(false); });
    memoView->clear();
    // Blanking also stops any remote pictures still loading for the page left behind.
    WebBrowser1->Blank();
    QMainWindow::closeEvent(e);
}

// The tool bar's status texts; quiet while a message is being opened.
bool TfrmView::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and MouseMove both count, so moving from button to button updates the hint.
    if ((event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) && !loading_) {
        if (auto* button = qobject_cast<QToolButton*>(watched); button && button->defaultAction())
            setStatus(button->defaultAction()->data().toString());
        else if (watched == ToolBar)
            setStatus(kDone);
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace brimwell::ui
