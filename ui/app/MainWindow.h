#pragma once

#include "app/EngineHost.h"
#include "brimwell/Version.h"
#include "app/MainObserver.h"

#include <QMainWindow>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

namespace brimwell::ui {

inline constexpr const char* kAppTitle = kNameAndVersion;

// What "Delete All" will delete, for its question: "3 junk messages on 2
// accounts will be deleted from their servers."
QString DeleteAllJunkCount(int messages, int accounts);

class MainActions;
class MainStatusBar;
class MessageListModel;
class TfrmAbout;
class TfrmArchive;
class TfrmConfig;
class UpdateChecker;
class TfrmPassword;
class TfrmTextEdit;
class TfrmView;
class TfrmWrite;
class SortedMailWindow;
class TrayIcon;
class TvxListView;
class TvxWinRestore;

// The main window: the message list with its tool bar and status bar, the
// tray icon and the timers. It owns the engine's host for the whole run,
// draws what the engine reports and hands every command to it; its parts
// (model, actions, status bar, tray, observer) are classes of their own.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(const std::filesystem::path& dataDir, QWidget* parent = nullptr);
    ~TForm1() override;

    EngineHost& Host() { return *engine_; }
    bool StartupDone() const { return startupDone_; }

    // The start-up step (the first tick of CheckMailTimer, a second after
    // the window was made).
    void OnTimerCheckStartup();
    void OnCheckMailTimer();

    // The commands.
    void TBGetMailClick();
    void TBComposeClick();
    void TBReadClick();
    void TBMarkClick();
    void TBDeleteClick();
    void TBDeleteJunkClick();
    void TBArchiveClick();
    void TBConfigureClick();
    void TBAboutClick();
    void AddToListClick(ListKind kind);
    void ClassifyAgainClick();
    void LaunchDefaultEmailClient1Click();
    void CoolTrayIconDblClick();
    void TrayIconAutoDeleteClick();
    void TrayIconCheckClick();
    void TrayIconExitClick();
    void TrayIconConfigureClick();

    // The settings as the configuration dialog left them, on every part of
    // the running program: hints, watermark, timer, tray icon, the tray's
    // auto-delete picture, autostart and the message font.
    void ApplySettings();

    bool RequireSelection(const QString& caption);
    void UpdateStatistics();

    TvxListView* vxListView1;
    MessageListModel* Model;
    MainStatusBar* StatusBar1;
    MainActions* Actions;
    TrayIcon* CoolTrayIcon;
    TfrmAbout* frmAbout;
    UpdateChecker* vxCorvane1;  // the online update and its progress window
    TfrmPassword* frmPassword;
    TfrmTextEdit* frmTextEdit;
    TfrmConfig* frmConfig;
    TfrmArchive* frmArchive;
    TfrmView* frmView;
    TfrmWrite* frmWrite;
    SortedMailWindow* frmSortedMail;
    TvxWinRestore* vxWinRestore1;
    QTimer CheckMailTimer;

signals:
    // The window really closed (not hidden): the program ends.
    void Closed();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildList();
    void connectCommands();
    void attachObserver();
    void applyListLook();
    void rearmCheckTimer();
    void formShow(std::function<void()> then = {});
    void finishStartUp();
    void offerSortedMail();
    void updateLearningNote();
    void onBusyChanged(bool busy);
    void finishClose();
    void startUpLoaded();
    void startUpIndexed(bool hidden);
    void emptyTempFolder();
    void placeBottomRight();
    void showListMenu(const QPoint& pos);
    std::vector<std::uint64_t> selectedSerials() const;

    MainObserver observer_;
    EngineHost* engine_;
    std::filesystem::path tempFolder_;
    bool startupDone_ = false;
    bool checkRunning_ = false;
    bool exiting_ = false;
    bool placed_ = false;
    bool closed_ = false;
    bool saving_ = false;
};

}  // namespace brimwell::ui
