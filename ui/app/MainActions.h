#pragma once

#include <QObject>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace brimwell::ui {

// Every command of the main window as an action with its caption, hint,
// picture and shortcut, and the three places that show them: the tool bar,
// the list's popup menu and the tray menu. The window connects them.
class MainActions : public QObject {
    Q_OBJECT
public:
    explicit MainActions(QWidget* window);

    // Tool bar
    QAction* TBGetMail;
    QAction* TBCompose;
    QAction* TBRead;
    QAction* TBMark;
    QAction* TBDelete;
    QAction* TBDeleteJunk;
    QAction* TBArchive;
    QAction* TBConfigure;
    QAction* TBAbout;
    // List popup menu
    QAction* MarkasJunk1;
    QAction* Delete1;
    QAction* DeleteAll1;
    QAction* ReadSelected1;
    QAction* mnuAddWhiteList;
    QAction* mnuAddDomain;
    QAction* mnuAddBlackList;
    QAction* mnuAddKeyword;
    QAction* mnuClassifyAgain;
    QAction* LaunchDefaultEmailClient1;
    // Tray menu
    QAction* TrayIconAbout;
    QAction* TrayIconAutoDelete;
    QAction* TrayIconView;
    QAction* ViewArchive1;
    QAction* WriteNewMessage1;
    QAction* TrayIconConfigure;
    QAction* TrayIconCheck;
    QAction* TrayIconExit;

    QToolBar* ToolBar() const { return toolBar_; }
    QMenu* PopupMenu1() const { return popup_; }
    QMenu* TrayIconMenu() const { return trayMenu_; }

    // The tool bar's check button stops a running check.
    void ShowCheckRunning(bool running);
    void ShowAutoDelete(bool on);
    // The text panel 0 shows while the mouse rests on a tool bar button.
    static QString StatusTextFor(const QAction* action);

private:
    QAction* make(const char* name, const char* caption, const char* hint);
    void buildToolBar(QWidget* window);
    void buildPopupMenu(QWidget* window);
    void buildTrayMenu(QWidget* window);

    QToolBar* toolBar_ = nullptr;
    QMenu* popup_ = nullptr;
    QMenu* trayMenu_ = nullptr;
};

}  // namespace brimwell::ui
