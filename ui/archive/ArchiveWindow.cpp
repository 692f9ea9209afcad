/*
 * Builds and runs the archive dialog: a toolbar, a search line, a list view over an ArchiveModel,
 * and a status bar of six panels. Every fill asks ArchiveStore for a fresh copy of the index and
 * applies only the newest copy that arrives. Commands that change entries post to the store and
 * then fill again. The Filled signal, emitted at the end of each applied fill, lets one-shot
 * handlers restore the focus or set the status once the new rows are in place. Hover texts
 * overwrite status panel 0, and archiveStatus_ holds the text to put back.
 */
#include "archive/ArchiveWindow.h"

#include "app/Icons.h"
#include "app/ScreenFont.h"
#include "app/ScreenText.h"
#include "check/Engine.h"
#include "config/Named.h"
#include "controls/ColumnLayout.h"
#include "controls/TvxListView.h"
#include "controls/TvxWinRestore.h"
#include "dialogs/OwnWindow.h"
#include "store/ArchiveView.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

const QString kDone = QStringLiteral(" Done");
const QString kColOrderDefault = QStringLiteral("0,1,2,3,4,5,6,7,8,9");
const QString kColWidthDefault = QStringLiteral("20,175,100,100,86,50,74,61,0,0");
// "Status" sizes itself and the two hidden columns keep width 0.
constexpr int kRestoredWidths = ArchiveModel::Status;

// The status text starts with a space for the status panel, and the tooltip trims it.
struct ToolCommand {
    const char* caption;
    const char* status;
    Img picture;  // the main window's, so both look alike everywhere
};

// The order is relied on: makeToolBar's handler array follows it position by position, wires the
// first and last entries on their own, and puts separators before entries 4 and 5.
constexpr ToolCommand kTools[] = {
    {"Write", " Compose a new message", Img::Write},
    {"Read", " Read the selected message", Img::Read},
    {"Junk", " Toggle message junk status", Img::Junk},
    {"Delete", " Delete the selected message", Img::Delete},
    {"Delete All", " Delete all junk messages", Img::DeleteAll},
    {"Compact", " Remove deleted messages from mailbox", Img::Archive},
    {"Close", " Close this window", Img::Exit},
};

// A busy cursor for the length of a command.
struct BusyCursor {
    // The override cursor is restored when the scope ends, whichever way the callback leaves it.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TfrmArchive::TfrmArchive(EngineHost& engine, QWidget* parent) : QDialog(parent), store_(engine)
{
    setObjectName(QStringLiteral("frmArchive"));
    setWindowTitle(QStringLiteral("Archive"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    model_ = new ArchiveModel(this);

    edtSearch = Named(new QLineEdit, "edtSearch");
    edtSearch->setPlaceholderText(QStringLiteral("Search subject, sender or account"));
    edtSearch->setAccessibleName(QStringLiteral("Search"));
    edtSearch->setClearButtonEnabled(true);
    // The model narrows or widens its rows at once, and the counts arrive later from the engine.
    connect(edtSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->SetSearchText(text);
        RefreshCounts();
    });

    lvArchive = Named(new TvxListView, "lvArchive");
    lvArchive->setAccessibleName(QStringLiteral("Archived messages"));
    lvArchive->SetSourceModel(model_);
    lvArchive->SetImages(StatusPictures());
    lvArchive->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvArchive->SetShowEmptyMsg(true);
    lvArchive->SetAutoSizeLastColumn(true);
    lvArchive->SetSortColumns(true);
    lvArchive->SetColumnWidthText(kColWidthDefault, ArchiveModel::ColumnCount);
    connect(lvArchive, &QAbstractItemView::doubleClicked, this, &TfrmArchive::TBReadClick);
    connect(lvArchive, &QAbstractItemView::clicked, this, &TfrmArchive::selectionStatus);
    // The Send Again button depends on both the selection and the current row (see commandRow), so
    // it follows both signals.
    connect(lvArchive->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmArchive::selectionStatus);
    connect(lvArchive->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmArchive::enableSendAgain);
    connect(lvArchive->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmArchive::enableSendAgain);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(makeToolBar());
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(4, 0, 4, 0);
    searchRow->addWidget(edtSearch);
    layout->addLayout(searchRow);
    layout->addWidget(lvArchive, 1);
    makeStatusBar(layout);

    // These are the same place and size the window-state keeper is given as defaults.
    setMinimumSize(674, 460);
    resize(674, 486);
    move(268, 162);
    keepLayout();
    MakeOwnWindow(*this);
}

// Place, size, column order and widths under "Archive", as every window.
void TfrmArchive::keepLayout()
{
    // The keeper is parented to the dialog. Its errors appear as a critical message in this
    // window.
    vxWinRestore1 = new TvxWinRestore(this, QString::fromLatin1(kArchiveStateGroup));
    vxWinRestore1->SetDefaults(162, 268, 486, 674);
    vxWinRestore1->ReportError = [this](const QString& text) {
        AskInWindow(this, QMessageBox::Critical, QStringLiteral("Error"), text);
    };
    KeepColumnLayout(*vxWinRestore1, *lvArchive, kColOrderDefault, kColWidthDefault, kRestoredWidths);
}

QToolBar* TfrmArchive::makeToolBar()
{
    auto* bar = Named(new QToolBar, "ToolBar1");
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->installEventFilter(this);
    // The null entries are Write and Close, which are connected after the loop to the first and
    // last actions.
    const std::array<void (TfrmArchive::*)(), 7> handlers = {
        nullptr, &TfrmArchive::TBReadClick, &TfrmArchive::TBJunkClick, &TfrmArchive::TBDeleteClick,
        &TfrmArchive::TBDeleteAllClick, &TfrmArchive::TBCompactClick, nullptr};
    for (std::size_t i = 0; i < std::size(kTools); ++i) {
        const ToolCommand& t = kTools[i];
        QAction* action = bar->addAction(Picture(t.picture), QString::fromLatin1(t.caption));
        action->setObjectName(QStringLiteral("TB") + QString::fromLatin1(t.caption).remove(QLatin1Char(' ')));
        action->setToolTip(QString::fromLatin1(t.status).trimmed());
        const QString status = QString::fromLatin1(t.status);
        connect(action, &QAction::hovered, this, [this, status] { panels_[0]->setText(status); });
        if (handlers[i])
            connect(action, &QAction::triggered, this, handlers[i]);
        // Entry 4 is Delete All and entry 5 is Compact, so each gets a separator before it.
        if (i == 4 || i == 5)
            bar->insertSeparator(action);
    }
    connect(bar->actions().front(), &QAction::triggered, this, [this] {
        // Writing is left to whoever listens to ComposeNew. With no listener, the user is told it
        // is unavailable.
        if (isSignalConnected(QMetaMethod::fromSignal(&TfrmArchive::ComposeNew)))
            emit ComposeNew();
        else
            AskInWindow(this, QMessageBox::Information, windowTitle(),
                        QStringLiteral("Writing messages is not available in this version."));
    });
    // Close accepts the dialog, so done() saves the layout and tells the engine the archive is
    // closed.
    connect(bar->actions().back(), &QAction::triggered, this, &QDialog::accept);

    // Beside "Read": a copy whose send failed goes again from here.
    sendAgain_ = new QAction(QIcon::fromTheme(QStringLiteral("mail-send"), Picture(Img::Write)),
                             QStringLiteral("Send Again"), bar);
    sendAgain_->setObjectName(QStringLiteral("TBSendAgain"));
    const QString status = QStringLiteral(" Send the selected unsent message again");
    sendAgain_->setToolTip(status.trimmed());
    connect(sendAgain_, &QAction::hovered, this, [this, status] { panels_[0]->setText(status); });
    connect(sendAgain_, &QAction::triggered, this, &TfrmArchive::TBSendAgainClick);
    // Inserted before Junk, the button sits directly after Read.
    bar->insertAction(bar->findChild<QAction*>(QStringLiteral("TBJunk")), sendAgain_);
    // It stays off until enableSendAgain finds a row that can be sent again.
    sendAgain_->setEnabled(false);
    return bar;
}

void TfrmArchive::makeStatusBar(QLayout* layout)
{
    auto* bar = Named(new QStatusBar, "StatusBar1");
    bar->setSizeGripEnabled(true);
    bar->installEventFilter(this);
    // One width for each panel. The loop reads kWidths by panel index, so panels_ must not hold
    // more than six panels. Panel 0 stretches, and panels 2 to 4 hold the centred counts.
    constexpr std::array<int, 6> kWidths = {240, 50, 80, 80, 80, 50};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel;
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_[i]->setMinimumWidth(kWidths[i]);
        if (i >= 2 && i <= 4)
            panels_[i]->setAlignment(Qt::AlignCenter);
        bar->addWidget(panels_[i], i == 0 ? 1 : 0);
    }
    progress_ = Named(new QProgressBar, "ProgressBar1");
    progress_->setMaximumWidth(50);
    progress_->setTextVisible(false);
    progress_->hide();
    bar->addWidget(progress_);
    layout->addWidget(bar);
}

// The filter is installed on the toolbar and the status bar. The event is always passed on.
bool TfrmArchive::eventFilter(QObject* watched, QEvent* event)
{
    // Off a tool button, the status panel shows the archive's own text again.
    if (event->type() == QEvent::Leave || event->type() == QEvent::Enter)
        panels_[0]->setText(archiveStatus_);
    return QDialog::eventFilter(watched, event);
}

void TfrmArchive::ShowArchive()
{
    // An already visible window is only raised, so no new non-spontaneous show, and no refill,
    // happens.
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

void TfrmArchive::showEvent(QShowEvent* event)
{
    // Filled once per opening: a window coming back from minimized (the
    // window system's own showing) keeps its rows, search and selection.
    if (!event->spontaneous()) {
        // The engine hears that the archive is open before the copy is requested.
        store_.SetArchiveOpen(true);
        Fill();
    }
    QDialog::showEvent(event);
}

void TfrmArchive::done(int result)
{
    // A dialog ends by hiding, which the window-state keeper does not see.
    vxWinRestore1->Save();
    store_.SetArchiveOpen(false);
    QDialog::done(result);
}

void TfrmArchive::setStatus(const QString& text)
{
    // Kept so that eventFilter can restore this text after a hover has replaced it.
    archiveStatus_ = text;
    panels_[0]->setText(text);
}

// The rows come from a copy of the index made on the engine's thread after
// every command given before, so they show those commands.
void TfrmArchive::Fill()
{
    // Each fill takes a new number, and a callback applies only if its number is still the latest.
    // For example, if a delete starts fill 5 and a compaction starts fill 6, the copy for fill 5
    // arrives while filling_ is 6 and is dropped.
    const std::uint64_t filling = ++filling_;
    store_.Index([this, filling](std::shared_ptr<const TvxMailMessages> index) {
        if (filling != filling_)
            return;  // a later fill is on its way
        BusyCursor busy;
        model_->SetJunkColor(ToQColor(store_.JunkColor()));
        lvArchive->SetShowHints(store_.ShowHints());
        // Updates stay off while the model resets and the sort is applied again, so the list
        // repaints once.
        lvArchive->setUpdatesEnabled(false);
        // The counts must be taken before the index is moved into the model.
        const ArchiveCounts counts = CountArchive(*index);
        model_->Fill(std::move(index), store_.ArchiveMessages(), NowDateTime());
        lvArchive->RedoSort();
        lvArchive->setUpdatesEnabled(true);
        lvArchive->AutoSizeLastCol();
        setStatus(kDone);
        showCounts(counts);
        enableSendAgain();
        // Emitted last, so listeners see the new rows, the status and the button state.
        emit Filled();
    });
}

void TfrmArchive::SetListFont(const QFont& font)
{
    lvArchive->setFont(font);
    // The row height follows the font: its line height plus 6 pixels.
    lvArchive->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    model_->SetRowFont(font);
}

void TfrmArchive::RefreshCounts()
{
    store_.Counts([this](ArchiveCounts counts) { showCounts(counts); });
}

void TfrmArchive::showCounts(const ArchiveCounts& counts)
{
    panels_[2]->setText(QStringLiteral("Clean: %1").arg(counts.clean));
    panels_[3]->setText(QStringLiteral("Junk: %1").arg(counts.junk));
    panels_[4]->setText(QStringLiteral("Sent: %1").arg(counts.sent));
}

void TfrmArchive::selectionStatus()
{
    const QModelIndex current = lvArchive->currentIndex();
    if (!current.isValid() || !lvArchive->selectionModel()->hasSelection()) {
        setStatus(kDone);
        return;
    }
    // For example, " Message 3 of 120": the view row plus one, out of the rows the search keeps.
    setStatus(QStringLiteral(" Message %1 of %2").arg(current.row() + 1).arg(model_->rowCount()));
}

int TfrmArchive::modelRow(const QModelIndex& viewIndex) const
{
    // Sorting makes view rows and model rows differ, so every command maps through here.
    return lvArchive->SourceRow(viewIndex.row());
}

std::vector<int> TfrmArchive::SelectedRows() const
{
    std::vector<int> rows;
    for (int row : lvArchive->SelectedSourceRows())
        rows.push_back(row);
    // Ascending model rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool TfrmArchive::RequireSelection(const QString& title)
{
    if (lvArchive->selectionModel()->hasSelection())
        return true;
    AskInWindow(this, QMessageBox::Information, title, QStringLiteral("No message is selected!"));
    return false;
}

void TfrmArchive::TBReadClick()
{
    if (!RequireSelection(QStringLiteral("Read Selected Message")))
        return;
    QModelIndex current = lvArchive->currentIndex();
    // The current row may have been unselected by a ctrl-click, so the first selected row is used
    // instead.
    if (!current.isValid() || !lvArchive->selectionModel()->isRowSelected(current.row(), {}))
        current = lvArchive->selectionModel()->selectedRows().front();
    const std::string id = model_->Row(modelRow(current)).messageId;
    // A listener to ReadMessage shows the message. Without one, the stored text is read from the
    // archive here.
    if (isSignalConnected(QMetaMethod::fromSignal(&TfrmArchive::ReadMessage)))
        emit ReadMessage(ToScreen(id));
    else
        showStoredText(id);
}

void TfrmArchive::showStoredText(const std::string& messageId)
{
    store_.ReadStoredText(messageId, [this](ArchiveStore::StoredText stored) {
        // An error takes precedence over the text, even an empty text.
        if (!stored.error.empty())
            AskInWindow(this, QMessageBox::Critical, QStringLiteral("Reading Message"), ToScreen(stored.error));
        else
            showText(ToScreen(stored.text));
    });
}

// A window beside the archive, not modal to it: the list stays usable and
// several messages may be open at once.
void TfrmArchive::showText(const QString& text)
{
    auto* reader = new QDialog(this);
    // Each reader frees itself once closed, and it is parented to the archive so it goes with it.
    connect(reader, &QDialog::finished, reader, &QObject::deleteLater);
    reader->setObjectName(QStringLiteral("frmStoredText"));
    reader->setWindowTitle(QStringLiteral("Message"));
    auto* view = Named(new QPlainTextEdit(text.isEmpty() ? QStringLiteral("This message has no stored text.") : text),
                       "StoredText");
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, reader, &QDialog::reject);
    auto* layout = new QVBoxLayout(reader);
    layout->addWidget(view);
    layout->addWidget(buttons);
    reader->resize(640, 480);
    reader->show();
}

void TfrmArchive::TBJunkClick()
{
    if (!RequireSelection(QStringLiteral("Toggle Junk Status")))
        return;
    for (int row : SelectedRows()) {
        const ArchiveRow r = model_->Row(row);
        // Sent copies and failed sends are never toggled.
        if (r.status == QLatin1String("Sent") || r.notSent)
            continue;
        // The store compares the status with a leading underscore, as the index keeps it: a row
        // showing "Clean" passes "_Clean".
        const std::int32_t code = store_.ToggleJunk(r.messageId, r.statusCode, "_" + FromScreen(r.status));
        // The model shows the toggled status until the next fill brings the index's own.
        model_->SetStatus(row, code, IsJunkCode(code) ? QStringLiteral("Junk") : QStringLiteral("Clean"));
    }
    RefreshCounts();
    // The engine takes the posted toggles first, in the order given, then refreshes its list and
    // statistics.
    store_.AfterToggle();
}

void TfrmArchive::TBDeleteClick()
{
    if (!RequireSelection(QStringLiteral("Delete Selected Message")))
        return;
    std::vector<std::string> ids;
    for (int row : SelectedRows())
        ids.push_back(model_->Row(row).messageId);
    // Both are taken before the refill resets the rows.
    const int focused = lvArchive->currentIndex().row();
    const int scroll = lvArchive->verticalScrollBar()->value();
    store_.MarkDeleted(ids);
    Fill();
    // Once the rows are there again: the row that took the focused one's
    // place, and the same scroll position.
    auto* once = new QObject(this);
    connect(this, &TfrmArchive::Filled, once, [this, once, focused, scroll] {
        once->deleteLater();
        const int rows = lvArchive->model()->rowCount();
        if (rows > 0) {
            const QModelIndex next = lvArchive->model()->index(std::clamp(focused, 0, rows - 1), 0);
            lvArchive->setCurrentIndex(next);
            lvArchive->selectionModel()->select(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        lvArchive->verticalScrollBar()->setValue(scroll);
    });
}

void TfrmArchive::TBDeleteAllClick()
{
    // No is the default button, so pressing Enter keeps the junk.
    if (AskInWindow(this, QMessageBox::Question, QStringLiteral("Delete All Junk Messages"),
                    QStringLiteral("Are you sure you want to delete all junk messages!"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    store_.MarkAllJunkDeleted();
    Fill();
}

void TfrmArchive::TBCompactClick()
{
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    progress_->setRange(0, 0);
    progress_->show();
    setStatus(QStringLiteral(" Compacting mailbox..."));
    // The result is not used: the rows are filled again whether the compaction ran, was refused or
    // failed.
    store_.Compact([this](bool) {
        progress_->hide();
        // Purged junk was listed until now.
        Fill();
    });
}

// Returns -1 with no selection. Otherwise it returns the model row of the current row when that
// row is selected, and of the first selected row when it is not.
int TfrmArchive::commandRow() const
{
    const QItemSelectionModel* selection = lvArchive->selectionModel();
    if (!selection->hasSelection())
        return -1;
    QModelIndex row = lvArchive->currentIndex();
    if (!row.isValid() || !selection->isRowSelected(row.row(), {}))
        row = selection->selectedRows().front();
    return modelRow(row);
}

void TfrmArchive::enableSendAgain()
{
    const int row = commandRow();
    // The bounds check covers a current row left over from before a fill shrank the rows.
    sendAgain_->setEnabled(row >= 0 && row < model_->rowCount() && model_->Row(row).canSendAgain);
}

void TfrmArchive::TBSendAgainClick()
{
    const int row = commandRow();
    if (row < 0 || !model_->Row(row).canSendAgain)
        return;
    // Off while sending. The refill's enableSendAgain turns it back on when it applies.
    sendAgain_->setEnabled(false);
    setStatus(QStringLiteral(" Sending message..."));
    // The engine says what went wrong; the rows then show the copy as sent,
    // or still unsent.
    store_.SendAgain(model_->Row(row).messageId, [this](bool sent) {
        const QString result = QString::fromLatin1(sent ? kSentOk : kSentError);
        auto* once = new QObject(this);
        // Connected before Fill is called, and Fill's callback sets " Done" before it emits
        // Filled, so this result replaces " Done" instead of being overwritten by it.
        connect(this, &TfrmArchive::Filled, once, [this, once, result] {
            once->deleteLater();
            setStatus(result);
        });
        Fill();
    });
}

}  // namespace brimwell::ui
