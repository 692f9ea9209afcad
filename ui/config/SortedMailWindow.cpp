/*
 * Presents the mail folders that the user's mail programs already hold, already sorted, and learns
 * from the ones the user checks, without blocking the window. Offer clears the list and runs
 * FindAsync, which walks the stores on a detached thread and posts the result back to ShowFolders.
 * ShowFolders keeps the folders in folders_ and tags each row with its index, so checkedFolders
 * can map the checked rows back to them. btnLearnClick hands those folders to the engine host
 * together with a shared cancel flag and an Outcome record; progress and the final outcome are
 * posted back and shown by showOutcome. The learning_ and looking_ flags keep a second search or
 * run from starting while one is under way.
 */
#include "config/SortedMailWindow.h"

#include "app/EngineHost.h"
#include "app/ScreenText.h"
#include "config/Named.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <thread>

namespace brimwell::ui {

namespace {

// ColumnCount comes last, so it equals the number of real columns (4) and sizes the tree.
enum Column { ProgramColumn, FolderColumn, ClassColumn, MessagesColumn, ColumnCount };

// Kept as a constant because the same button reads "Cancel" during a run and "Close" after it, and
// ShowFolders puts this text back.
const QString kNotNow = QStringLiteral("Not now");

QString folderPath(const SortedFolder& f) { return QString::fromStdString(f.path.string()); }

// The home folder as "~": the part of the path that tells the folders apart.
QString shortPath(const SortedFolder& f)
{
    const QString path = folderPath(f), home = QDir::homePath();
    // The '/' after home stops a false match on a shared prefix. With home "/home/u", the path
    // "/home/u/Mail/Junk" becomes "~/Mail/Junk", while "/home/user2/Mail" and "/home/u" itself are
    // left unchanged.
    return path.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + path.mid(home.size()) : path;
}

}  // namespace

// Shared through a shared_ptr by the work lambda and the completion lambda, so it outlives this
// call whether or not the window is still there. refused is set when the engine host turns the job
// down or when LearnSorted returns false.
struct SortedMailWindow::Outcome {
    SortedLearning result;
    std::string failure;  // the learning itself failed (the store, not a folder)
    bool refused = false;
};

SortedMailWindow::SortedMailWindow(EngineHost& engine, QWidget* parent) : QDialog(parent), engine_(engine)
{
    setObjectName(QStringLiteral("SortedMailWindow"));
    setWindowTitle(QStringLiteral("Learn from your sorted mail"));
    setModal(false);
    setWindowModality(Qt::NonModal);
    // The window must survive being closed: a run still in progress posts back to it, and Offer
    // can show it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    lblIntro = Named(new QLabel(QStringLiteral("Brimwell can learn what your junk looks like from the mail you have "
                                               "already sorted")),
                     "lblIntro");
    lblIntro->setWordWrap(true);
    lstFolders = Named(new QTreeWidget, "lstFolders");
    lstFolders->setAccessibleName(QStringLiteral("Folders found"));
    lstFolders->setRootIsDecorated(false);
    lstFolders->setColumnCount(ColumnCount);
    lstFolders->setHeaderLabels({QStringLiteral("Program"), QStringLiteral("Folder"), QStringLiteral("Class"),
                                 QStringLiteral("Messages")});
    lstFolders->header()->setStretchLastSection(false);
    lstFolders->header()->setSectionResizeMode(FolderColumn, QHeaderView::Stretch);
    lstFolders->setTextElideMode(Qt::ElideMiddle);
    lblNote = Named(new QLabel(QStringLiteral("Inbox, sent, archive and your own folders are learnt as clean mail, "
                                              "junk and spam folders as junk; trash, drafts and templates are left "
                                              "out. At most the newest %L1 messages of each class are learnt; your "
                                              "mail programs' folders are only read.")
                                   .arg(qulonglong(kNewestPerClass))),
                    "lblNote");
    lblNote->setWordWrap(true);
    pbLearn = Named(new QProgressBar, "pbLearn");
    pbLearn->setAccessibleName(QStringLiteral("Learning progress"));
    pbLearn->hide();
    lblResult = Named(new QLabel, "lblResult");
    lblResult->setWordWrap(true);
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnLearn = Named(new QPushButton(QStringLiteral("Learn")), "btnLearn");
    btnNotNow = Named(new QPushButton(kNotNow), "btnNotNow");
    btnLearn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLearn);
    buttons->addWidget(btnNotNow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblIntro);
    layout->addWidget(lstFolders, 1);
    layout->addWidget(lblNote);
    layout->addWidget(pbLearn);
    layout->addWidget(lblResult);
    layout->addLayout(buttons);
    resize(640, 360);
    connect(btnLearn, &QPushButton::clicked, this, &SortedMailWindow::btnLearnClick);
    connect(btnNotNow, &QPushButton::clicked, this, &SortedMailWindow::btnNotNowClick);
    // Learn is enabled only while nothing is learning and at least one readable row is checked;
    // this is re-evaluated on each check-box change.
    connect(lstFolders, &QTreeWidget::itemChanged, this, [this] {
        btnLearn->setEnabled(!learning_ && !checkedFolders().empty());
    });
}

void SortedMailWindow::Offer()
{
    // During a search or a run the list must not be cleared or searched again, so the window is
    // only brought forward.
    if (learning_ || looking_) {
        show();
        raise();
        return;
    }
    looking_ = true;
    lstFolders->clear();
    lblResult->setText(QStringLiteral("Looking for your mail programs' folders..."));
    btnLearn->setEnabled(false);
    show();
    raise();
    activateWindow();
    // this is used as the context, so if the window is destroyed before the search ends, the
    // result is dropped instead of calling into a dead object.
    FindAsync(this, [this](std::vector<SortedFolder> folders) {
        looking_ = false;
        ShowFolders(folders);
    });
}

void SortedMailWindow::FindAsync(QObject* context, std::function<void(std::vector<SortedFolder>)> done)
{
    QPointer<QObject> alive(context);
    // The places are read on the calling thread and copied into the worker; the worker touches
    // nothing else of the window.
    const MailPlaces places = MailPlaces::FromEnvironment();
    std::thread([alive, places, done = std::move(done)] {
        std::vector<SortedFolder> found;
        try {
            // If the walk throws, found stays empty and the window reports that no sorted mail was
            // found.
            found = FindSortedMail(places);
        } catch (const std::exception&) {
            // a store that vanished while it was walked: nothing to offer
        }
        // Queued on qApp, so done runs on the GUI thread; alive is checked there, at the point
        // where done would be called.
        QMetaObject::invokeMethod(
            qApp,
            [alive, done, found = std::move(found)] {
                if (alive)
                    done(found);
            },
            Qt::QueuedConnection);
    }).detach();
}

void SortedMailWindow::ShowFolders(const std::vector<SortedFolder>& folders)
{
    // The copy is kept so that each row's UserRole index, set below, stays valid for
    // checkedFolders.
    folders_ = folders;
    lstFolders->clear();
    // Blocking signals after the clear stops the itemChanged lambda from running once per row
    // while the check states are set; Learn is evaluated once at the end.
    const QSignalBlocker quiet(lstFolders);
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        const SortedFolder& f = folders_[i];
        auto* item = new QTreeWidgetItem(lstFolders);
        item->setText(ProgramColumn, QString::fromStdString(f.program));
        item->setText(FolderColumn, shortPath(f));
        item->setToolTip(FolderColumn, folderPath(f));
        item->setText(ClassColumn, f.as == LearnedAs::Junk ? QStringLiteral("junk") : QStringLiteral("clean"));
        item->setData(ProgramColumn, Qt::UserRole, qulonglong(i));
        if (f.error.empty()) {
            item->setText(MessagesColumn, QString::number(qulonglong(f.messages)));
            item->setTextAlignment(MessagesColumn, Qt::AlignRight | Qt::AlignVCenter);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Every readable folder starts out checked, so the user only has to uncheck what they
            // do not want.
            item->setCheckState(ProgramColumn, Qt::Checked);
        } else {
            // Said by name, not offered: it cannot be read now.
            item->setText(MessagesColumn, QStringLiteral("cannot be read"));
            item->setToolTip(MessagesColumn, ToScreen(f.error));
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
    }
    for (int c : {ProgramColumn, ClassColumn, MessagesColumn})
        lstFolders->resizeColumnToContents(c);
    lblResult->setText(folders_.empty() ? QStringLiteral("No sorted mail was found.") : QString());
    btnLearn->setEnabled(!checkedFolders().empty());
    btnNotNow->setText(kNotNow);
    pbLearn->hide();
    show();
}

std::vector<SortedFolder> SortedMailWindow::checkedFolders() const
{
    std::vector<SortedFolder> checked;
    for (int i = 0; i < lstFolders->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lstFolders->topLevelItem(i);
        // Rows that are disabled (unreadable) never count. The UserRole value is the row's index
        // into folders_, and at() throws if the two ever disagree.
        if (item->checkState(ProgramColumn) == Qt::Checked && (item->flags() & Qt::ItemIsEnabled))
            checked.push_back(folders_.at(std::size_t(item->data(ProgramColumn, Qt::UserRole).toULongLong())));
    }
    return checked;
}

void SortedMailWindow::btnLearnClick()
{
    const std::vector<SortedFolder> folders = checkedFolders();
    // Guards against a second click during a run, and against a click when nothing is checked.
    if (learning_ || folders.empty())
        return;
    learning_ = true;
    // A fresh flag for each run, shared with the callback, so a Cancel meant for an earlier run
    // cannot leak into this one.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    btnLearn->setEnabled(false);
    lstFolders->setEnabled(false);
    btnNotNow->setText(QStringLiteral("Cancel"));
    // A range of 0..0 makes the bar busy-only until the first progress report gives it real
    // bounds.
    pbLearn->setRange(0, 0);
    pbLearn->show();
    lblResult->setText(QStringLiteral("Learning..."));
    // The callbacks may outlive the window, so they hold only this guarded pointer and check it
    // before touching widgets.
    QPointer<SortedMailWindow> self(this);
    auto outcome = std::make_shared<Outcome>();
    const auto cancel = cancel_;
    const std::string refused = engine_.Start(
        Operation::Learn,
        [folders, outcome, cancel, self](Engine& e, Engine::Ticket t) {
            try {
                outcome->refused = !e.LearnSorted(
                    folders,
                    [cancel, self](const SortedLearning& r) {
                        // The window shows how far it got; nothing waits for it.
                        const int done = int(r.Seen()), of = int(r.chosen);
                        QMetaObject::invokeMethod(
                            qApp,
                            [self, done, of] {
                                if (!self)
                                    return;
                                // The max with 1 keeps the range valid before anything has been
                                // chosen. With of = 0 the range is 0..1; with 250 of 1000 the bar
                                // shows 250 out of 1000.
                                self->pbLearn->setRange(0, std::max(of, 1));
                                self->pbLearn->setValue(std::min(done, std::max(of, 1)));
                                self->lblResult->setText(
                                    QStringLiteral("Learning... %1 of %2 messages").arg(done).arg(of));
                            },
                            Qt::QueuedConnection);
                        // Becomes false as soon as the user cancels or closes the window.
                        return !*cancel;
                    },
                    outcome->result, std::move(t));
            } catch (const std::exception& failure) {
                // A throw is recorded as a store failure, not as a refusal, and is shown under the
                // counts.
                outcome->failure = failure.what();
            }
        },
        [self, outcome] {
            if (self)
                self->showOutcome(*outcome);
        });
    // A non-empty string means the engine host did not start the job, so no callback will run. The
    // window is reset here, and the reason replaces the generic refusal text.
    if (!refused.empty()) {
        outcome->refused = true;
        showOutcome(*outcome);
        lblResult->setText(ToScreen(refused));
    }
}

void SortedMailWindow::showOutcome(const Outcome& outcome)
{
    learning_ = false;
    pbLearn->hide();
    btnNotNow->setEnabled(true);
    lstFolders->setEnabled(true);
    btnNotNow->setText(QStringLiteral("Close"));
    // After a completed run Learn stays off until a check box changes; only a refusal re-enables
    // it straight away, so the user can try again.
    btnLearn->setEnabled(false);
    const SortedLearning& r = outcome.result;
    QString text;
    if (outcome.refused) {
        text = QStringLiteral("Brimwell cannot learn now.");
        btnLearn->setEnabled(!checkedFolders().empty());
    } else {
        // For example, clean 120, junk 30 and already 5 give "Learnt 120 clean and 30 junk
        // messages; 5 were learnt so already.", with "Stopped. " in front if the run was
        // cancelled.
        text = (r.stopped ? QStringLiteral("Stopped. ") : QString())
               + QStringLiteral("Learnt %1 clean and %2 junk messages; %3 were learnt so already.")
                     .arg(r.clean)
                     .arg(r.junk)
                     .arg(r.already);
        if (r.older > 0)
            text += QStringLiteral(" %1 older messages were left out: the newest %L2 of each class are enough.")
                        .arg(r.older)
                        .arg(qulonglong(kNewestPerClass));
    }
    if (!outcome.failure.empty())
        text += QStringLiteral("\n") + ToScreen(outcome.failure);
    // Per-folder failures are listed one per line, by reason only; the path is not shown.
    for (const auto& [path, why] : r.failures)
        text += QStringLiteral("\nNot learnt: ") + ToScreen(why);
    lblResult->setText(text);
    // Emitted for every outcome, a refusal included.
    emit Learnt();
}

void SortedMailWindow::btnNotNowClick()
{
    if (learning_) {
        *cancel_ = true;  // stops after the batch under way; what was learnt stays
        btnNotNow->setEnabled(false);
        lblResult->setText(QStringLiteral("Stopping..."));
        return;
    }
    // Not deleted on close, so Offer can show the same window again.
    close();
}

void SortedMailWindow::closeEvent(QCloseEvent* e)
{
    if (learning_) {
        // Closing while it learns stops the learning, which ends soon.
        *cancel_ = true;
    }
    // Cancel disables this button; it is re-enabled here so that the window, shown again later,
    // has a working button.
    btnNotNow->setEnabled(true);
    QDialog::closeEvent(e);
}

}  // namespace brimwell::ui
