/*
 * Builds the Learning group: a switch for learning from corrections, the learnt counts, and
 * buttons to learn a folder, learn sorted mail and forget everything. RefreshCounts redraws it
 * from the engine's learning state and keeps the buttons off while training_ is set. Folder
 * learning and forgetting run as engine jobs whose results come back through callbacks guarded by
 * QPointer, so a closed dialog or deleted group is skipped.
 */
#include "config/LearnGroup.h"

#include "app/EngineHost.h"
#include "app/ScreenText.h"
#include "config/Named.h"
#include "config/SortedMailWindow.h"
#include "learn/FileTraining.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>
#include <future>

namespace brimwell::ui {

namespace {

// Shared as title by the folder dialog, question, progress and result boxes; kForgetCaption is
// both the button's text and its boxes' title.
const QString kLearnFolderCaption = QStringLiteral("Learn from mail folder");
const QString kForgetCaption = QStringLiteral("Forget what was learnt");

}  // namespace

LearnGroup::LearnGroup(EngineHost& engine, QWidget* parent)
    : QGroupBox(QStringLiteral(" Learning "), parent), engine_(engine)
{
    setObjectName(QStringLiteral("grpLearning"));
    cbLearn = Named(new QCheckBox(QStringLiteral("Learn from my corrections")), "cbLearn");
    cbLearn->setToolTip(QStringLiteral("Messages you mark as junk or clean teach Brimwell what your junk looks like"));
    lblLearnt = Named(new QLabel, "lblLearnt");
    lblLearnt->setWordWrap(true);
    btnLearnFolder = Named(new QPushButton(QStringLiteral("Learn from mail folder...")), "btnLearnFolder");
    btnLearnSorted = Named(new QPushButton(QStringLiteral("Learn from my sorted mail...")), "btnLearnSorted");
    btnLearnSorted->setToolTip(QStringLiteral("The inbox, sent, archive and junk folders of your mail programs"));
    btnForget = Named(new QPushButton(kForgetCaption), "btnForget");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLearnFolder);
    buttons->addWidget(btnLearnSorted);
    buttons->addStretch();
    buttons->addWidget(btnForget);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbLearn);
    layout->addWidget(lblLearnt);
    layout->addLayout(buttons);
    connect(cbLearn, &QCheckBox::clicked, this, &LearnGroup::StatusChanged);
    connect(btnLearnFolder, &QPushButton::clicked, this, &LearnGroup::btnLearnFolderClick);
    connect(btnForget, &QPushButton::clicked, this, &LearnGroup::btnForgetClick);
    connect(btnLearnSorted, &QPushButton::clicked, this, [this] {
        // Made on the first click, with the top window as parent; later clicks reuse it while
        // sortedMail_ still holds it.
        if (!sortedMail_) {
            sortedMail_ = new SortedMailWindow(engine_, window());
            sortedMail_->setObjectName(QStringLiteral("SortedMailWindowFromSettings"));
        }
        sortedMail_->Offer();
    });
    // Each LearningChanged from the engine redraws the counts and button states.
    connect(&engine_, &EngineHost::LearningChanged, this, &LearnGroup::RefreshCounts);
}

void LearnGroup::Fill(bool learnFromCorrections)
{
    cbLearn->setChecked(learnFromCorrections);
    RefreshCounts();
}

bool LearnGroup::LearnFromCorrections() const
{
    return cbLearn->isChecked();
}

void LearnGroup::RefreshCounts()
{
    const LearningState& state = engine_.Learning();
    // During a folder learning all three buttons stay off, so a second job cannot be started from
    // here.
    btnLearnFolder->setEnabled(state.available && !training_);
    btnLearnSorted->setEnabled(state.available && !training_);
    btnForget->setEnabled(state.available && !training_);
    if (!state.available) {
        lblLearnt->setText(QStringLiteral("The learnt mail cannot be read; Brimwell judges by its rules alone."));
        return;
    }
    if (!state.error.empty()) {
        lblLearnt->setText(QStringLiteral("The learnt mail cannot be read: %1").arg(ToScreen(state.error)));
        return;
    }
    const LearnTotals& totals = state.totals;
    QString text = QStringLiteral("Learnt: %1 clean and %2 junk messages.").arg(totals.clean).arg(totals.junk);
    // The hint appears while either count is below Learner::kMinimumLearnt; both must reach it.
    if (totals.clean < Learner::kMinimumLearnt || totals.junk < Learner::kMinimumLearnt)
        text += QStringLiteral(" Learning takes part once %1 of each are learnt.").arg(Learner::kMinimumLearnt);
    lblLearnt->setText(text);
}

void LearnGroup::btnLearnFolderClick()
{
    QFileDialog dialog(window(), kLearnFolderCaption, QDir::homePath());
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString folder = dialog.selectedFiles().front();

    QMessageBox question(QMessageBox::Question, kLearnFolderCaption,
                         QStringLiteral("Learn the messages in %1 as clean mail or as junk?").arg(folder),
                         QMessageBox::Cancel, window());
    QPushButton* clean = question.addButton(QStringLiteral("Clean"), QMessageBox::AcceptRole);
    QPushButton* junk = question.addButton(QStringLiteral("Junk"), QMessageBox::AcceptRole);
    question.exec();
    // Cancel or closing the box leaves clickedButton as neither button, so nothing is learnt.
    if (question.clickedButton() == clean)
        LearnFolder(folder, LearnedAs::Clean);
    else if (question.clickedButton() == junk)
        LearnFolder(folder, LearnedAs::Junk);
}

namespace {

// On the engine's thread, between two batches: the window shows the count,
// and answers whether to go on (not once Cancel was pressed or the window
// has gone). The engine waits for that answer, so a Cancel is never
// overtaken by the batches after it; a stop of the engine (the program
// ending) ends the wait.
bool showProgress(Engine& engine, QPointer<QProgressDialog> shown, const QString& folder, int seen)
{
    // The promise is shared with the queued lambda, so it stays valid even when this function
    // returns early on a stop before the window thread runs that lambda.
    auto goOn = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = goOn->get_future();
    QMetaObject::invokeMethod(
        qApp,
        [shown, folder, seen, goOn] {
            if (shown)
                shown->setLabelText(QStringLiteral("Learning from %1...\n%2 messages").arg(folder).arg(seen));
            // Always answered, false once the dialog is closed or cancelled, so the waiting engine
            // thread is released.
            goOn->set_value(shown && !shown->wasCanceled());
        },
        Qt::QueuedConnection);
    // Polling every 50 ms rather than one long wait lets a stop request end the wait even if the
    // window thread never runs the queued call.
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (engine.StopRequested())
            return false;
    }
    return answer.get();
}

}  // namespace

// Shared between the engine job, which fills it, and the completion, which shows it; shared
// ownership keeps it alive for both.
struct LearnGroup::FolderLearning {
    FileLearning result;
    std::string failure;
    bool refused = false;
};

void LearnGroup::LearnFolder(const QString& folder, LearnedAs as)
{
    // Guards calls that bypass the disabled buttons: one learning at a time, and none while
    // learning is unavailable.
    if (training_ || !engine_.Learning().available)
        return;
    // A range of 0 to 0 makes the dialog a busy indicator with no percentage; the label carries
    // the count instead.
    auto* progress = new QProgressDialog(QStringLiteral("Learning from %1...").arg(folder), QStringLiteral("Cancel"), 0,
                                         0, window());
    progress->setObjectName(QStringLiteral("LearnProgress"));
    progress->setWindowTitle(kLearnFolderCaption);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // With auto close and reset off the dialog stays until the completion closes it;
    // WA_DeleteOnClose then deletes it, which nulls shown.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel stops after the batch under way: what was committed stays.
    progress->show();
    QPointer<QProgressDialog> shown(progress);
    // The dialog or this group may be gone by the time the job reports; both callbacks test these
    // pointers first.
    QPointer<LearnGroup> self(this);
    auto outcome = std::make_shared<FolderLearning>();
    const std::string path = FromScreen(folder);
    // Set before Start so RefreshCounts disables the buttons for the whole job.
    training_ = true;
    RefreshCounts();
    // A non-empty result is the engine's reason for refusing the job, handled below.
    const std::string refused = engine_.Start(
        Operation::Learn,
        [path, as, outcome, shown, folder](Engine& e, Engine::Ticket t) {
            try {
                // The per-batch callback feeds the progress label and its answer decides whether
                // LearnFolders goes on; counts gather in outcome->result.
                outcome->refused = !e.LearnFolders(
                    {std::filesystem::path(path)}, as,
                    [&](const FileLearning& r) { return showProgress(e, shown, folder, int(r.Seen())); },
                    outcome->result, std::move(t));
            } catch (const std::exception& failure) {
                // Caught here so the failure reaches the window as text, beside whatever counts
                // were gathered before it.
                outcome->failure = failure.what();
            }
        },
        [self, shown, outcome] {
            if (shown)
                shown->close();
            if (self)
                self->showLearnt(*outcome);
        });
    // Refused: undo the setup above, closing (and so deleting) the dialog and clearing training_
    // before telling the user why.
    if (!refused.empty()) {
        progress->close();
        training_ = false;
        RefreshCounts();
        QMessageBox::information(window(), kLearnFolderCaption, ToScreen(refused));
    }
}

void LearnGroup::showLearnt(const FolderLearning& outcome)
{
    training_ = false;
    RefreshCounts();
    const FileLearning& result = outcome.result;
    const QString learnt = QStringLiteral("Learnt %1 clean and %2 junk messages; %3 were learnt so already.")
                               .arg(result.clean)
                               .arg(result.junk)
                               .arg(result.already);
    // A failure still reports the counts gathered before it; a stopped run is marked as stopped.
    if (!outcome.failure.empty())
        QMessageBox::critical(window(), kLearnFolderCaption, ToScreen(outcome.failure) + QStringLiteral("\n") + learnt);
    else
        QMessageBox::information(window(), kLearnFolderCaption,
                                 (result.stopped ? QStringLiteral("Stopped. ") : QString()) + learnt);
}

void LearnGroup::btnForgetClick()
{
    if (!engine_.Learning().available)
        return;
    // No is the default button, so a plain Enter keeps what was learnt.
    if (QMessageBox::question(window(), kForgetCaption,
                              QStringLiteral("Forget everything Brimwell has learnt from your mail? Your lists and "
                                             "filters stay as they are."),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QPointer<LearnGroup> self(this);
    engine_.Run<std::string>(
        [](Engine& e) -> std::string {
            Learner* learner = e.learner();
            if (!learner)
                return {};
            try {
                // The forgetting happens inside one batch and takes effect at Commit.
                TokenStore::Batch batch(learner->Store());
                batch.ForgetAll();
                batch.Commit();
                return {};
            } catch (const std::exception& failure) {
                return failure.what();
            }
        },
        [self](std::string failure) {
            // The group may have been deleted while the job ran.
            if (!self)
                return;
            if (!failure.empty())
                QMessageBox::critical(self->window(), kForgetCaption, ToScreen(failure));
            self->RefreshCounts();
        });
}

}  // namespace brimwell::ui
