#include "app/MainWindow.h"

#include "app/Autostart.h"
#include "app/Icons.h"
#include "app/MailClient.h"
#include "app/MainActions.h"
#include "app/MainStatusBar.h"
#include "app/MessageListModel.h"
#include "app/ScreenFont.h"
#include "app/ScreenText.h"
#include "app/TrayIcon.h"
#include "archive/ArchiveWindow.h"
#include "compose/TfrmWrite.h"
#include "controls/ColumnLayout.h"
#include "config/ConfigDialog.h"
#include "config/SortedMailWindow.h"
#include "controls/TvxListView.h"
#include "controls/TvxWinRestore.h"
#include "dialogs/TfrmAbout.h"
#include "dialogs/TfrmPassword.h"
#include "dialogs/TfrmTextEdit.h"
#include "settings/Font.h"
#include "store/Mailbox.h"
#include "update/UpdateChecker.h"
#include "view/TfrmView.h"
#include "view/ViewSources.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSessionManager>
#include <QToolBar>
#include <QToolButton>

#include <set>

namespace brimwell::ui {

namespace {

constexpr int kStartupDelayMs = 1000;
constexpr int kMinuteMs = 60000;
const QString kColOrderDefault = QStringLiteral("0,1,2,3,4,5,6,7");
const QString kColWidthDefault = QStringLiteral("22,190,130,86,55,63,0,0");
constexpr int kRestoredWidths = 6;  // the two hidden columns keep width 0

}  // namespace

QString DeleteAllJunkCount(int messages, int accounts)
{
    const QString what = messages == 1 ? QStringLiteral("1 junk message") : QStringLiteral("%1 junk messages").arg(messages);
    const QString where = accounts == 1 ? QStringLiteral("1 account will be deleted from its server.")
                                        : QStringLiteral("%1 accounts will be deleted from their servers.").arg(accounts);
    return what + QStringLiteral(" on ") + where;
}

TForm1::TForm1(const std::filesystem::path& dataDir, QWidget* parent)
    : QMainWindow(parent), engine_(new EngineHost(dataDir, observer_, this)), tempFolder_(dataDir / "Temp")
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setWindowIcon(ProgramIcon());
    setAccessibleName(QStringLiteral("Brimwell"));
    // A fixed frame with the designed client area, minimise but no maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(546, 361);

    Actions = new MainActions(this);
    addToolBar(Actions->ToolBar());
    buildList();
    StatusBar1 = new MainStatusBar(this);
    setStatusBar(StatusBar1);
    CoolTrayIcon = new TrayIcon(this);
    connect(CoolTrayIcon, &TrayIcon::VisibleChanged, engine_, &EngineHost::SetTrayVisible);
    CoolTrayIcon->SetMenu(Actions->TrayIconMenu());
    frmAbout = new TfrmAbout(this);
    vxCorvane1 = new UpdateChecker(dataDir, this);
    frmPassword = new TfrmPassword(this);
    frmTextEdit = new TfrmTextEdit(this);
    frmWrite = new TfrmWrite(*engine_, this);
    frmConfig = new TfrmConfig(
        *engine_, [this](const QString& caption, const QString& text) { return frmTextEdit->Edit(caption, text); },
        this);
    frmArchive = new TfrmArchive(*engine_, this);
    frmView = new TfrmView(*engine_, frmWrite, frmTextEdit, this);
    frmSortedMail = new SortedMailWindow(*engine_, this);
    AttachArchiveViewer(*frmArchive, *frmView);
    attachObserver();
    connectCommands();

    for (QObject* watched : {static_cast<QObject*>(Actions->ToolBar()), static_cast<QObject*>(StatusBar1)})
        watched->installEventFilter(this);
    for (QAction* action : Actions->ToolBar()->actions()) {
        if (QWidget* button = Actions->ToolBar()->widgetForAction(action))
            button->installEventFilter(this);
    }
    qApp->installEventFilter(this);  // tool tips follow ShowHints
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { TrayIconExitClick(); });

    CheckMailTimer.setSingleShot(true);
    CheckMailTimer.setInterval(kStartupDelayMs);
    connect(&CheckMailTimer, &QTimer::timeout, this, [this] {
        if (startupDone_)
            OnCheckMailTimer();
        else
            OnTimerCheckStartup();
    });
    CheckMailTimer.start();
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    observer_.Attach({});
}

void TForm1::buildList()
{
    Model = new MessageListModel(this);
    vxListView1 = new TvxListView(this);
    vxListView1->setObjectName(QStringLiteral("vxListView1"));
    vxListView1->setAccessibleName(QStringLiteral("Messages"));
    vxListView1->setAccessibleDescription(QStringLiteral("The messages on your servers; junk in its own colour"));
    vxListView1->SetSourceModel(Model);
    vxListView1->SetImages(StatusPictures());
    vxListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vxListView1->setFrameShape(QFrame::NoFrame);
    vxListView1->SetEmptyMsg(QStringLiteral("There are no messages to display."));
    vxListView1->SetShowEmptyMsg(true);
    vxListView1->SetWallpaper(Watermark());
    vxListView1->SetAutoSizeLastColumn(true);
    vxListView1->SetSortColumns(true);
    vxListView1->SetTrackLine(true);
    vxListView1->SetFixedColumns(1);
    vxListView1->SetHideHorzScrollBar(true);
    vxListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    vxListView1->SetColumnWidthText(kColWidthDefault, MessageListModel::ColumnCount);
    vxListView1->addActions({Actions->Delete1, Actions->ReadSelected1});
    setCentralWidget(vxListView1);
    connect(vxListView1, &QWidget::customContextMenuRequested, this, &TForm1::showListMenu);
    connect(vxListView1, &QAbstractItemView::doubleClicked, this, [this] { TBReadClick(); });

    vxWinRestore1 = new TvxWinRestore(this, QStringLiteral("Main"));
    vxWinRestore1->SetDefaults(241, 360, 390, 554);
    vxWinRestore1->WinOptions() = {false, false};
    vxWinRestore1->ReportError = [](const QString& text) { QMessageBox::critical(nullptr, QStringLiteral("Error"), text); };
    KeepColumnLayout(*vxWinRestore1, *vxListView1, kColOrderDefault, kColWidthDefault, kRestoredWidths);
}

void TForm1::attachObserver()
{
    MainObserver::Parts parts;
    parts.owner = this;
    parts.model = Model;
    parts.statusBar = StatusBar1;
    parts.tray = CoolTrayIcon;
    parts.password = frmPassword;
    parts.sendProgress = [this](const std::string& text, int step) { frmWrite->OnSendProgress(text, step); };
    parts.busyChanged = [this](bool busy) { onBusyChanged(busy); };
    parts.checkStarted = [this] {
        checkRunning_ = true;
        Actions->ShowCheckRunning(true);
        CoolTrayIcon->StartCycling();
        vxListView1->RemoveSortIcon();
    };
    parts.exitReady = [this] {
        exiting_ = true;
        close();
    };
    observer_.Attach(std::move(parts));
}

void TForm1::connectCommands()
{
    MainActions* a = Actions;
    const std::pair<QAction*, void (TForm1::*)()> commands[] = {
        {a->TBGetMail, &TForm1::TBGetMailClick},     {a->TBCompose, &TForm1::TBComposeClick},
        {a->TBRead, &TForm1::TBReadClick},           {a->TBMark, &TForm1::TBMarkClick},
        {a->TBDelete, &TForm1::TBDeleteClick},       {a->TBDeleteJunk, &TForm1::TBDeleteJunkClick},
        {a->TBArchive, &TForm1::TBArchiveClick},     {a->TBConfigure, &TForm1::TBConfigureClick},
        {a->TBAbout, &TForm1::TBAboutClick},         {a->MarkasJunk1, &TForm1::TBMarkClick},
        {a->Delete1, &TForm1::TBDeleteClick},        {a->DeleteAll1, &TForm1::TBDeleteJunkClick},
        {a->ReadSelected1, &TForm1::TBReadClick},    {a->LaunchDefaultEmailClient1, &TForm1::LaunchDefaultEmailClient1Click},
        {a->TrayIconAbout, &TForm1::TBAboutClick},   {a->TrayIconAutoDelete, &TForm1::TrayIconAutoDeleteClick},
        {a->TrayIconView, &TForm1::CoolTrayIconDblClick}, {a->ViewArchive1, &TForm1::TBArchiveClick},
        {a->WriteNewMessage1, &TForm1::TBComposeClick}, 
        {a->TrayIconCheck, &TForm1::TrayIconCheckClick}, {a->TrayIconExit, &TForm1::TrayIconExitClick},
        {a->TrayIconConfigure, &TForm1::TrayIconConfigureClick},
    };
    for (const auto& [action, handler] : commands)
        connect(action, &QAction::triggered, this, handler);
    const std::pair<QAction*, ListKind> lists[] = {{a->mnuAddWhiteList, ListKind::White},
                                                   {a->mnuAddDomain, ListKind::Domain},
                                                   {a->mnuAddBlackList, ListKind::Black},
                                                   {a->mnuAddKeyword, ListKind::Keyword}};
    for (const auto& [action, kind] : lists)
        connect(action, &QAction::triggered, this, [this, kind = kind] { AddToListClick(kind); });
    connect(a->mnuClassifyAgain, &QAction::triggered, this, &TForm1::ClassifyAgainClick);
    connect(StatusBar1, &MainStatusBar::LearnRequested, frmSortedMail, &SortedMailWindow::Offer);
    connect(engine_, &EngineHost::LearningChanged, this, &TForm1::updateLearningNote);
    connect(CoolTrayIcon, &TrayIcon::DoubleClicked, this, &TForm1::CoolTrayIconDblClick);
    connect(frmConfig, &TfrmConfig::ApplySettings, this, &TForm1::ApplySettings);
    connect(frmConfig, &TfrmConfig::StatisticsReset, this, &TForm1::UpdateStatistics);
    connect(frmConfig, &TfrmConfig::CheckForUpdates, vxCorvane1, &UpdateChecker::CheckButton);
    // The update's hand-over ends the program as Exit does; the updater starts once it has saved.
    connect(vxCorvane1, &UpdateChecker::HandOverRequested, this, &TForm1::TrayIconExitClick);
    connect(this, &TForm1::Closed, vxCorvane1, &UpdateChecker::ProgramClosed);
    connect(frmConfig, &TfrmConfig::ConfigureSpelling, this, [this] { frmWrite->ConfigureSpelling(frmConfig); });
    connect(frmArchive, &TfrmArchive::ComposeNew, this, &TForm1::TBComposeClick);
    // Neither window is modal: what followed their showing runs when they close.
    connect(frmArchive, &QDialog::finished, this, &TForm1::UpdateStatistics);
    connect(frmConfig, &QDialog::finished, this, &TForm1::UpdateStatistics);
}

// ---------------------------------------------------------------- start-up

void TForm1::OnTimerCheckStartup()
{
    CheckMailTimer.stop();
    std::error_code ec;
    std::filesystem::create_directories(tempFolder_, ec);
    std::filesystem::permissions(tempFolder_, std::filesystem::perms::owner_all, ec);
    // The settings decide whether the window shows; it shows before the
    // archive's index loads, which takes a while for a large archive.
    // The program holds the data folder: passwords still in brimwell.dat
    // move to the keyring now, if there is one.
    engine_->Post([](Engine& e) {
        e.LoadSettingsAndLists();
        e.MoveSecretsToKeyring();
    });
    engine_->Run<bool>([](Engine&) { return true; }, [this](bool) { startUpLoaded(); });
}

void TForm1::startUpLoaded()
{
    applyListLook();
    const MailClient client = FindMailClient();
    Actions->LaunchDefaultEmailClient1->setText(QStringLiteral("Launch ") + client.name);
    Actions->LaunchDefaultEmailClient1->setEnabled(client.Available());

    const Settings& s = engine_->config().settings;
    CoolTrayIcon->SetVisible(s.ShowIcon);
    // Without a tray host a hidden window could not be reached again.
    const bool hidden = s.MinimizeStartup && TrayIcon::HostAvailable();
    if (hidden)
        CoolTrayIcon->SetVisible(true);
    else
        show();
    engine_->Run<bool>(
        [](Engine& e) {
            e.OpenLearner();
            e.OpenArchiveIndex();
            return true;
        },
        [this, hidden](bool) { startUpIndexed(hidden); });
}

// Without an account the configuration dialog comes first, and the rest of
// the start-up waits until it closes.
void TForm1::startUpIndexed(bool hidden)
{
    if (!hidden)
        formShow([this] { finishStartUp(); });
    else
        finishStartUp();
}

void TForm1::finishStartUp()
{
    const Settings& s = engine_->config().settings;
    Actions->ShowAutoDelete(s.AutoDelete);
    SetAutostart(QStringLiteral("Brimwell"), QCoreApplication::applicationFilePath(), s.WindowsStart);

    startupDone_ = true;
    // The archive window and the first check need the index's entries read;
    // with a large archive that takes a moment, taken now, while the user
    // has not asked for anything yet.
    engine_->Post([](Engine& e) { e.index().ReadEntries(); });
    updateLearningNote();
    offerSortedMail();
    vxCorvane1->StartUp(s.CheckUpdates);
    CheckMailTimer.setSingleShot(false);
    rearmCheckTimer();
    if (s.CheckAtStartup)
        engine_->Start(Operation::Check, [](Engine& e, Engine::Ticket t) { e.CheckMail(std::move(t)); });
}

// The first start offers to learn from the mail the user's mail programs
// hold, once, when there is any and the learning stage does not yet decide.
void TForm1::offerSortedMail()
{
    engine_->Run<bool>([](Engine& e) { return !e.SortedMailOffered() && !e.LearningStageActs(); },
                       [this](bool offer) {
                           if (!offer)
                               return;
                           SortedMailWindow::FindAsync(this, [this](std::vector<SortedFolder> found) {
                               if (found.empty())
                                   return;
                               engine_->Post([](Engine& e) { e.SetSortedMailOffered(); });
                               frmSortedMail->ShowFolders(found);
                           });
                       });
}

// Until the learning stage decides, the status bar says that the rules
// alone judge, and offers the sorted mail.
void TForm1::updateLearningNote()
{
    if (!startupDone_)
        return;
    const LearningState& state = engine_->Learning();
    QString note;
    if (!state.available || !state.error.empty())
        note = QStringLiteral(" The learnt mail cannot be read: Brimwell judges by its rules alone.");
    else if (!state.fromCorrections)
        note = QStringLiteral(" Learning is off: Brimwell judges by its rules alone.");
    else if (!state.Acts())
        note = QStringLiteral(" Judged by rules alone until %1 clean and %1 junk messages are learnt. "
                              "<a href=\"learn\">Learn from my mail...</a>")
                   .arg(Learner::kMinimumLearnt);
    StatusBar1->SetLearningNote(note);
}

// What the settings change in the lists' look: hints, watermark, junk
// colour and the message font (also the archive's list and the editor's).
void TForm1::applyListLook()
{
    const Settings& s = engine_->config().settings;
    vxListView1->SetShowHints(s.ShowHints);
    vxListView1->SetShowWallpaper(s.ShowWatermark);
    Model->SetJunkColor(ToQColor(s.JunkColor));
    FontSpec spec;
    StringToFont(s.MessageFont, spec);
    const QFont font = ToQFont(spec);
    vxListView1->setFont(font);
    vxListView1->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    Model->SetRowFont(font);
    frmArchive->SetListFont(font);
    frmView->memoView->setFont(font);
    frmWrite->PlusMemo1->setFont(font);
    frmWrite->SettingsChanged();
    vxListView1->viewport()->update();
}

void TForm1::rearmCheckTimer()
{
    const Settings& s = engine_->config().settings;
    CheckMailTimer.stop();
    CheckMailTimer.setInterval(std::max(1, s.CheckInterval) * kMinuteMs);
    if (s.UseTimer)
        CheckMailTimer.start();
}

void TForm1::ApplySettings()
{
    const Settings& s = engine_->config().settings;
    applyListLook();
    if (startupDone_)  // before it, the timer waits for the start-up step
        rearmCheckTimer();
    // A window hidden to the tray keeps its icon, whatever ShowIcon says.
    CoolTrayIcon->SetVisible(s.ShowIcon || (startupDone_ && isHidden()));
    Actions->ShowAutoDelete(s.AutoDelete);
    SetAutostart(QStringLiteral("Brimwell"), QCoreApplication::applicationFilePath(), s.WindowsStart);
}

// Every showing of a window without accounts asks for one first; `then`
// runs once the dialog has closed (the statistics are updated before it).
void TForm1::formShow(std::function<void()> then)
{
    if (engine_->config().accounts.Count() == 0) {
        if (then)
            connect(frmConfig, &QDialog::finished, this, std::move(then), Qt::SingleShotConnection);
        frmConfig->ShowOn(ConfigPage::PopServers);
        return;
    }
    UpdateStatistics();
    if (then)
        then();
}

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!placed_) {
        placed_ = true;
        placeBottomRight();
    }
}

void TForm1::placeBottomRight()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height());
}

// ---------------------------------------------------------------- timers

void TForm1::OnCheckMailTimer()
{
    engine_->Post([](Engine& e) { e.OnCheckMailTimer(); });
}

void TForm1::UpdateStatistics()
{
    engine_->Post([](Engine& e) { e.UpdateStatistics(); });
}

void TForm1::onBusyChanged(bool busy)
{
    for (QAction* action : {Actions->TBDelete, Actions->TBDeleteJunk, Actions->Delete1, Actions->DeleteAll1,
                            Actions->TBArchive, Actions->ViewArchive1})
        action->setEnabled(!busy);
    if (busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        return;
    }
    QApplication::restoreOverrideCursor();
    if (checkRunning_) {
        checkRunning_ = false;
        Actions->ShowCheckRunning(false);
        CoolTrayIcon->StopCycling();
    }
}

// ---------------------------------------------------------------- commands

std::vector<std::uint64_t> TForm1::selectedSerials() const
{
    std::vector<std::uint64_t> serials;
    for (int row : vxListView1->SelectedSourceRows())
        serials.push_back(Model->SerialAt(row));
    return serials;
}

bool TForm1::RequireSelection(const QString& caption)
{
    if (!vxListView1->selectionModel()->selectedRows().isEmpty())
        return true;
    QMessageBox::information(this, caption, QStringLiteral("No message is selected!"));
    return false;
}

void TForm1::TBGetMailClick()
{
    if (checkRunning_) {
        engine_->RequestStop();
        return;
    }
    if (!engine_->Start(Operation::Check, [](Engine& e, Engine::Ticket t) { e.CheckMail(std::move(t)); }).empty())
        return;
    // A check from the button restarts the period, even with the timer off.
    if (startupDone_) {
        CheckMailTimer.stop();
        CheckMailTimer.start();
    }
}

void TForm1::TrayIconCheckClick()
{
    if (frmView->isVisible())
        frmView->close();
    if (!checkRunning_)
        engine_->Start(Operation::Check, [](Engine& e, Engine::Ticket t) { e.CheckMail(std::move(t)); });
}

void TForm1::TBComposeClick()
{
    frmWrite->NewMessage();
    UpdateStatistics();
}

void TForm1::TBReadClick()
{
    if (RequireSelection(QStringLiteral("Read Selected Message")))
        OpenViewerFromMain(*this, *frmView);
}

void TForm1::TBMarkClick()
{
    if (RequireSelection(QStringLiteral("Toggle Junk Status")))
        engine_->Post([serials = selectedSerials()](Engine& e) { e.ToggleJunk(serials); });
}

void TForm1::TBDeleteClick()
{
    if (!RequireSelection(QStringLiteral("Delete Selected Message")))
        return;
    engine_->Start(Operation::ServerDelete, [serials = selectedSerials()](Engine& e, Engine::Ticket t) {
        e.DeleteSelectedOnServer(serials, std::move(t));
    });
}

void TForm1::TBDeleteJunkClick()
{
    const QString caption = QStringLiteral("Delete All Junk Messages");
    int junk = 0;
    std::set<std::string> accounts;
    for (const MessageRow& row : Model->Rows())
        if (row.IsJunk()) {
            ++junk;
            accounts.insert(row.Account);
        }
    if (junk == 0) {
        QMessageBox::information(this, caption, QStringLiteral("There are no junk messages to delete."));
        return;
    }
    // Deleting on the servers cannot be undone: the question says how much
    // goes, and a hasty Enter answers No.
    if (QMessageBox::question(this, caption,
                              QStringLiteral("Are you sure you want to delete all junk messages!\n\n")
                                  + DeleteAllJunkCount(junk, int(accounts.size())),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        engine_->Start(Operation::ServerDelete,
                       [](Engine& e, Engine::Ticket t) { e.DeleteAllJunkOnServer(std::move(t)); });
}

void TForm1::TBArchiveClick()
{
    if (engine_->Busy() || engine_->Sending())
        return;
    if (frmView->isVisible())
        frmView->close();
    frmArchive->ShowArchive();
}

void TForm1::TBConfigureClick()
{
    frmConfig->ShowOn(ConfigPage::General);
}

// From the tray the dialog opens without blocking the tray's menu, on the
// page it was left on; a dialog already open only comes to the front.
void TForm1::TrayIconConfigureClick()
{
    if (!frmConfig->isVisible())
        frmConfig->show();
    frmConfig->raise();
    frmConfig->activateWindow();
}

void TForm1::TBAboutClick()
{
    frmAbout->exec();
    UpdateStatistics();
}

void TForm1::AddToListClick(ListKind kind)
{
    static const char* const kCaptions[] = {"Add to White List", "Add to Domain List", "Add to Keyword List",
                                            "Add to Black List"};
    static const char* const kTitles[] = {"White List", "Domain List", "Keyword List", "Black List"};
    const int k = int(kind);
    if (kind != ListKind::Keyword && !RequireSelection(QString::fromLatin1(kCaptions[k])))
        return;
    // The focused row; its serial, since the list may change while the
    // dialog is open (a check can run meanwhile).
    const QModelIndex current = vxListView1->currentIndex();
    const std::uint64_t serial = current.isValid() ? Model->SerialAt(vxListView1->SourceRow(current.row())) : 0;
    const MessageRow* row = Model->RowBySerial(serial);
    const std::string suggestion =
        row && kind != ListKind::Keyword ? SuggestListEntry(kind, row->FullFrom) : std::string();
    const auto entry = frmTextEdit->Edit(QString::fromLatin1(kTitles[k]), ToScreen(suggestion));
    if (entry)
        engine_->Post([kind, serial, text = FromScreen(entry->toLower())](Engine& e) { e.AddToList(kind, serial, text); });
}

void TForm1::ClassifyAgainClick()
{
    engine_->Post([](Engine& e) { e.ClassifyRowsAgain(); });
}

void TForm1::LaunchDefaultEmailClient1Click()
{
    if (!LaunchMailClient(FindMailClient()))
        // The default caption is the program's title; an empty one would show
        // the bare application name.
        QMessageBox::critical(this, QString::fromLatin1(kAppTitle), QStringLiteral("Default Email Application not found!"));
}

void TForm1::CoolTrayIconDblClick()
{
    if (checkRunning_)
        return;
    showNormal();
    raise();
    activateWindow();
    if (!engine_->config().settings.ShowIcon)
        CoolTrayIcon->SetVisible(false);
    CoolTrayIcon->StopCycling();
    CoolTrayIcon->SetPicture(0);
    formShow();
}

void TForm1::TrayIconAutoDeleteClick()
{
    const bool on = !engine_->config().settings.AutoDelete;
    engine_->Post([on](Engine& e) { e.SetAutoDelete(on); });
    Actions->ShowAutoDelete(on);
}

// The running operation stops at once; the engine then saves and says the
// program may end (ExitReady).
void TForm1::TrayIconExitClick()
{
    engine_->RequestStop();
    engine_->Post([](Engine& e) { e.RequestExit(); });
}

void TForm1::showListMenu(const QPoint& pos)
{
    Actions->PopupMenu1()->popup(vxListView1->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------- closing

void TForm1::closeEvent(QCloseEvent* e)
{
    if (exiting_) {  // the engine saved everything before it said so
        finishClose();
        e->accept();
        return;
    }
    if (saving_) {  // closed already; the save before the end is under way
        e->accept();
        return;
    }
    // A long operation running or handed over keeps the window: it is asked
    // to stop, and a second close goes through once it has. Short work
    // handed over runs before the save below, in order.
    if (!engine_->Gate().Idle()) {
        engine_->RequestStop();
        e->ignore();
        return;
    }
    if (engine_->config().settings.MinimizeOnClose && TrayIcon::HostAvailable()) {
        e->ignore();
        hide();
        CoolTrayIcon->SetVisible(true);
        return;
    }
    // The window goes now; the program ends once the engine has saved.
    saving_ = true;
    e->accept();
    engine_->Run<bool>(
        [](Engine& engine) {
            engine.SaveAtClose();
            return true;
        },
        [this](bool) {
            exiting_ = true;
            finishClose();
        });
}

void TForm1::finishClose()
{
    if (closed_)
        return;
    closed_ = true;
    CheckMailTimer.stop();
    CoolTrayIcon->StopCycling();
    CoolTrayIcon->SetVisible(false);
    emptyTempFolder();
    emit Closed();
}

// Files left by the viewer go at the end of every run; a file that cannot
// be deleted stays.
void TForm1::emptyTempFolder()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tempFolder_, ec)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

void TForm1::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    if (startupDone_ && engine_->config().settings.MinimizeToTray && TrayIcon::HostAvailable()) {
        QTimer::singleShot(0, this, [this] {
            hide();
            CoolTrayIcon->SetVisible(true);
        });
    }
}

// A hovered command's hint would become the status bar's temporary message,
// which hides all nine panels: the hint goes to panel 0 alone (the event
// filter below), so the one Qt sends is dropped.
bool TForm1::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(e);
}

// The status texts of the tool bar, and tool tips only while ShowHints is on.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && startupDone_ && !engine_->config().settings.ShowHints)
        return true;
    if (event->type() != QEvent::Enter && event->type() != QEvent::MouseMove)
        return QMainWindow::eventFilter(watched, event);
    if (watched == Actions->ToolBar() || watched == StatusBar1) {
        if (!checkRunning_)
            StatusBar1->SetStatusText(ToScreen(engine_->LastStatusText()));
    } else if (auto* button = qobject_cast<QToolButton*>(watched); button && button->parent() == Actions->ToolBar()) {
        if (!checkRunning_)
            StatusBar1->SetStatusText(MainActions::StatusTextFor(button->defaultAction()));
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace brimwell::ui
