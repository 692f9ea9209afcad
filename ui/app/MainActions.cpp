/*
 * Builds every main-window command as a QAction owned by this object, then places the actions in
 * three containers owned by the window: a tool bar, the list's popup menu and the tray menu. The
 * constructor must create and dress all the actions before the build functions run, because those
 * functions read the action members. The status-bar texts are kept as a dynamic property on each
 * tool-bar action, and StatusTextFor reads them back without needing the MainActions object.
 * ShowCheckRunning and ShowAutoDelete change existing actions in place, so the containers show the
 * new state with no rebuild.
 */
#include "app/MainActions.h"

#include "app/Icons.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace brimwell::ui {

namespace {

// Name of the dynamic property that holds an action's status-bar text.
const char* const kStatusTextProperty = "brimwellStatusText";
// The minimum size of each tool-bar button, so short captions still give equal targets.
constexpr QSize kButtonSize(52, 44);
constexpr int kGroupGap = 8;

// Adds an 8-pixel spacer between button groups. NoFocus keeps Tab from stopping on the spacer.
void addGap(QToolBar* bar)
{
    auto* gap = new QWidget(bar);
    gap->setFixedWidth(kGroupGap);
    gap->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(gap);
}

}  // namespace

// With the window as QObject parent, this object and every action it makes are deleted together
// with the window.
MainActions::MainActions(QWidget* window) : QObject(window)
{
    TBGetMail = make("TBGetMail", "Check", "Check for New Messages");
    TBCompose = make("TBCompose", "Write", "Compose a New Message");
    TBRead = make("TBRead", "Read", "Read Selected Message");
    TBMark = make("TBMark", "Junk", "Mark As Junk");
    TBDelete = make("TBDelete", "Delete", "Delete Selected Message");
    TBDeleteJunk = make("TBDeleteJunk", "Delete All", "Delete All Junk Mail");
    TBArchive = make("TBArchive", "Archive", "View the local message archive");
    TBConfigure = make("TBConfigure", "Configure", "Configure Brimwell");
    TBAbout = make("TBAbout", "About", "About Brimwell");
    // The leading space is kept in each text. Actions not listed here have no property, so
    // StatusTextFor gives them an empty string.
    const std::pair<QAction*, const char*> statusTexts[] = {
        {TBGetMail, " Check for new mail"},          {TBCompose, " Compose a new message"},
        {TBRead, " Read the selected message"},      {TBMark, " Toggle message junk status"},
        {TBDelete, " Delete the selected message"},  {TBDeleteJunk, " Delete all junk mail"},
        {TBArchive, " View the local message archive"}, {TBConfigure, " Configure Brimwell"},
        {TBAbout, " About Brimwell"},
    };
    for (const auto& [action, text] : statusTexts)
        action->setProperty(kStatusTextProperty, QString::fromLatin1(text));
    const std::pair<QAction*, Img> pictures[] = {
        {TBGetMail, Img::Check}, {TBCompose, Img::Write},         {TBRead, Img::Read},
        {TBMark, Img::Junk},     {TBDelete, Img::Delete},         {TBDeleteJunk, Img::DeleteAll},
        {TBArchive, Img::Archive}, {TBConfigure, Img::Configure}, {TBAbout, Img::About},
    };
    for (const auto& [action, picture] : pictures)
        action->setIcon(Picture(picture));
    // F5 is swapped for Escape while a check runs and restored by ShowCheckRunning(false).
    TBGetMail->setShortcut(QKeySequence(Qt::Key_F5));
    // QKeySequence::New and ::Preferences are the platform's standard keys, which can differ
    // between desktops.
    TBCompose->setShortcut(QKeySequence::New);
    TBMark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    TBArchive->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    TBConfigure->setShortcut(QKeySequence::Preferences);
    TBAbout->setShortcut(QKeySequence(Qt::Key_F1));

    MarkasJunk1 = make("MarkasJunk1", "Toggle Junk Status", "Toggle message junk status");
    Delete1 = make("Delete1", "Delete Selected", "Delete the selected messages on their servers");
    DeleteAll1 = make("DeleteAll1", "Delete All", "Delete all junk mail on the servers");
    ReadSelected1 = make("ReadSelected1", "Read Selected Message", "Read the selected message");
    mnuAddWhiteList = make("mnuAddWhiteList", "Add to White List", "Add the sender to the white list");
    mnuAddDomain = make("mnuAddDomain", "Add to Domain List", "Add the sender's domain to the domain list");
    mnuAddBlackList = make("mnuAddBlackList", "Add to Black List", "Add the sender to the black list");
    mnuAddKeyword = make("mnuAddKeyword", "Add to Keyword List", "Add a keyword to the keyword list");
    mnuClassifyAgain = make("mnuClassifyAgain", "Classify Again", "Classify the listed messages again with what was learnt");
    LaunchDefaultEmailClient1 = make("LaunchDefaultEmailClient1", "Launch", "Start the desktop's mail program");
    MarkasJunk1->setIcon(Picture(Img::Junk));
    Delete1->setIcon(Picture(Img::Delete));
    DeleteAll1->setIcon(Picture(Img::DeleteAll));
    ReadSelected1->setIcon(Picture(Img::Read));
    // Delete and Enter act on the list's selection (the list owns them, so
    // they do not fire while another control has the focus).
    Delete1->setShortcut(QKeySequence::Delete);
    Delete1->setShortcutContext(Qt::WidgetShortcut);
    // Both the main Return key and the keypad's Enter open the selection.
    ReadSelected1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ReadSelected1->setShortcutContext(Qt::WidgetShortcut);

    TrayIconAbout = make("TrayIconAbout", "About Brimwell", "About Brimwell");
    TrayIconAutoDelete = make("TrayIconAutoDelete", "Auto Delete Junk", "Automatically Delete Junk Mail");
    TrayIconView = make("TrayIconView", "View Email", "Show the message list");
    ViewArchive1 = make("ViewArchive1", "View Archive", "View the local message archive");
    WriteNewMessage1 = make("WriteNewMessage1", "Write", "Compose a New Message");
    TrayIconConfigure = make("TrayIconConfigure", "Configure", "Configure Brimwell");
    TrayIconCheck = make("TrayIconCheck", "Check for Junk", "Check for New Messages");
    TrayIconExit = make("TrayIconExit", "Exit", "End Brimwell");
    TrayIconAbout->setIcon(Picture(Img::About));
    TrayIconView->setIcon(Picture(Img::ViewEmail));
    ViewArchive1->setIcon(Picture(Img::Archive));
    WriteNewMessage1->setIcon(Picture(Img::Write));
    TrayIconConfigure->setIcon(Picture(Img::Configure));
    TrayIconCheck->setIcon(Picture(Img::Check));
    TrayIconExit->setIcon(Picture(Img::Exit));
    // Starts with the off mark; the caller switches it to match the setting.
    ShowAutoDelete(false);

    buildToolBar(window);
    buildPopupMenu(window);
    buildTrayMenu(window);
}

// The hint serves as the tool tip, status tip and What's This text alike. The action's object name
// is what buildToolBar uses to name its button.
QAction* MainActions::make(const char* name, const char* caption, const char* hint)
{
    auto* action = new QAction(QString::fromLatin1(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(QString::fromLatin1(hint));
    action->setStatusTip(QString::fromLatin1(hint));
    action->setWhatsThis(QString::fromLatin1(hint));
    return action;
}

void MainActions::buildToolBar(QWidget* window)
{
    // Parented to the window, not to this object, so it lives as long as the window does.
    toolBar_ = new QToolBar(window);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setAccessibleName(QStringLiteral("Commands"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Five groups with a gap before every group but the first, so four gaps: g = 0 adds none, and
    // g = 1 to 4 each add one.
    const QList<QList<QAction*>> groups = {
        {TBGetMail}, {TBCompose, TBRead}, {TBMark, TBDelete, TBDeleteJunk}, {TBArchive}, {TBConfigure, TBAbout}};
    for (int g = 0; g < groups.size(); ++g) {
        if (g > 0)
            addGap(toolBar_);
        for (QAction* action : groups[g]) {
            toolBar_->addAction(action);
            // addAction has just made a QToolButton for the action. Its name is the action's name
            // plus "Button", for example "TBGetMailButton".
            auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action));
            button->setObjectName(action->objectName() + QStringLiteral("Button"));
            button->setMinimumSize(kButtonSize);
            button->setAutoRaise(true);
            // The tool bar is reached with Tab, like every other control.
            button->setFocusPolicy(Qt::TabFocus);
            // Accessible name and description copy the action at build time. ShowCheckRunning
            // updates them again when the caption changes.
            button->setAccessibleName(action->text());
            button->setAccessibleDescription(action->toolTip());
        }
    }
}

void MainActions::buildPopupMenu(QWidget* window)
{
    popup_ = new QMenu(window);
    popup_->setObjectName(QStringLiteral("PopupMenu1"));
    popup_->setAccessibleName(QStringLiteral("Message commands"));
    // Groups: junk and delete commands, reading, list additions, classifying again, then launching
    // the mail program.
    popup_->addActions({MarkasJunk1, Delete1, DeleteAll1});
    popup_->addSeparator();
    popup_->addAction(ReadSelected1);
    popup_->addSeparator();
    popup_->addActions({mnuAddWhiteList, mnuAddDomain, mnuAddBlackList, mnuAddKeyword});
    popup_->addSeparator();
    popup_->addAction(mnuClassifyAgain);
    popup_->addSeparator();
    popup_->addAction(LaunchDefaultEmailClient1);
}

void MainActions::buildTrayMenu(QWidget* window)
{
    trayMenu_ = new QMenu(window);
    trayMenu_->setObjectName(QStringLiteral("TrayIconMenu"));
    trayMenu_->setAccessibleName(QStringLiteral("Brimwell"));
    trayMenu_->addAction(TrayIconAbout);
    trayMenu_->addSeparator();
    trayMenu_->addAction(TrayIconAutoDelete);
    trayMenu_->addSeparator();
    // Opening the windows, writing and checking sit between About with auto-delete above and Exit
    // below.
    trayMenu_->addActions({TrayIconView, ViewArchive1, WriteNewMessage1, TrayIconConfigure, TrayIconCheck});
    trayMenu_->addSeparator();
    trayMenu_->addAction(TrayIconExit);
}

void MainActions::ShowCheckRunning(bool running)
{
    // Running: "Stop", "Stop Checking" and Escape. Otherwise it returns to the constructor's
    // caption, tool tip and F5. The status tip and the status-bar property are left as they were.
    TBGetMail->setText(running ? QStringLiteral("Stop") : QStringLiteral("Check"));
    TBGetMail->setToolTip(running ? QStringLiteral("Stop Checking") : QStringLiteral("Check for New Messages"));
    TBGetMail->setShortcut(running ? QKeySequence(Qt::Key_Escape) : QKeySequence(Qt::Key_F5));
    // widgetForAction gives null for an action that is not on the bar, hence the test.
    if (auto* button = toolBar_->widgetForAction(TBGetMail)) {
        button->setAccessibleName(TBGetMail->text());
        button->setAccessibleDescription(TBGetMail->toolTip());
    }
}

// Only the picture changes; the action's caption stays "Auto Delete Junk".
void MainActions::ShowAutoDelete(bool on) { TrayIconAutoDelete->setIcon(Picture(on ? Img::OptionOn : Img::OptionOff)); }

QString MainActions::StatusTextFor(const QAction* action)
{
    // A null action, or one without the property, gives an empty string.
    return action ? action->property(kStatusTextProperty).toString() : QString();
}

}  // namespace brimwell::ui
