#include "config/LearnGroup.h"

#include "app/ScreenText.h"
#include "config/Named.h"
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
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

const QString kLearnFolderCaption = QStringLiteral("Learn from mail folder");
const QString kForgetCaption = QStringLiteral("Forget what was learnt");
// Messages per write transaction: small enough that the dialog answers
// between two, large enough that committing costs little.
constexpr std::size_t kBatchMessages = 100;

}  // namespace

LearnGroup::LearnGroup(std::function<Learner*()> learner, QWidget* parent)
    : QGroupBox(QStringLiteral(" Learning "), parent), learner_(std::move(learner))
{
    setObjectName(QStringLiteral("grpLearning"));
    cbLearn = Named(new QCheckBox(QStringLiteral("Learn from my corrections")), "cbLearn");
    cbLearn->setToolTip(QStringLiteral("Messages you mark as junk or clean teach Brimwell what your junk looks like"));
    lblLearnt = Named(new QLabel, "lblLearnt");
    lblLearnt->setWordWrap(true);
    btnLearnFolder = Named(new QPushButton(QStringLiteral("Learn from mail folder...")), "btnLearnFolder");
    btnForget = Named(new QPushButton(kForgetCaption), "btnForget");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLearnFolder);
    buttons->addStretch();
    buttons->addWidget(btnForget);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbLearn);
    layout->addWidget(lblLearnt);
    layout->addLayout(buttons);
    connect(cbLearn, &QCheckBox::clicked, this, &LearnGroup::StatusChanged);
    connect(btnLearnFolder, &QPushButton::clicked, this, &LearnGroup::btnLearnFolderClick);
    connect(btnForget, &QPushButton::clicked, this, &LearnGroup::btnForgetClick);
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
    Learner* learner = learner_();
    btnLearnFolder->setEnabled(learner != nullptr);
    btnForget->setEnabled(learner != nullptr);
    if (!learner) {
        lblLearnt->setText(QStringLiteral("The learnt mail cannot be read; Brimwell judges by its rules alone."));
        return;
    }
    LearnTotals totals;
    try {
        totals = TokenStore::Reader(learner->Store()).Totals();
    } catch (const std::exception& e) {
        lblLearnt->setText(QStringLiteral("The learnt mail cannot be read: %1").arg(ToScreen(e.what())));
        return;
    }
    QString text = QStringLiteral("Learnt: %1 clean and %2 junk messages.").arg(totals.clean).arg(totals.junk);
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
    if (question.clickedButton() == clean)
        LearnFolder(folder, LearnedAs::Clean);
    else if (question.clickedButton() == junk)
        LearnFolder(folder, LearnedAs::Junk);
}

void LearnGroup::LearnFolder(const QString& folder, LearnedAs as)
{
    Learner* learner = learner_();
    if (!learner || training_)
        return;
    training_ = true;
    QProgressDialog progress(QStringLiteral("Learning from %1...").arg(folder), QStringLiteral("Cancel"), 0, 0, window());
    progress.setObjectName(QStringLiteral("LearnProgress"));
    progress.setWindowTitle(kLearnFolderCaption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.show();
    QApplication::processEvents();
    FileLearning result;
    QString failure;
    try {
        LearnFromPaths(*learner, {std::filesystem::path(FromScreen(folder))}, as, kBatchMessages,
                       [&](const FileLearning& r) {
                           progress.setLabelText(QStringLiteral("Learning from %1...\n%2 messages").arg(folder).arg(r.Seen()));
                           QApplication::processEvents();
                           return !progress.wasCanceled();
                       },
                       result);
    } catch (const std::exception& e) {
        failure = ToScreen(e.what());
    }
    progress.close();
    training_ = false;
    RefreshCounts();
    const QString learnt = QStringLiteral("Learnt %1 clean and %2 junk messages; %3 were learnt so already.")
                               .arg(result.clean)
                               .arg(result.junk)
                               .arg(result.already);
    if (!failure.isEmpty())
        QMessageBox::critical(window(), kLearnFolderCaption, failure + QStringLiteral("\n") + learnt);
    else
        QMessageBox::information(window(), kLearnFolderCaption,
                                 (result.stopped ? QStringLiteral("Stopped. ") : QString()) + learnt);
}

void LearnGroup::btnForgetClick()
{
    Learner* learner = learner_();
    if (!learner)
        return;
    if (QMessageBox::question(window(), kForgetCaption,
                              QStringLiteral("Forget everything Brimwell has learnt from your mail? Your lists and "
                                             "filters stay as they are."),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    try {
        TokenStore::Batch batch(learner->Store());
        batch.ForgetAll();
        batch.Commit();
    } catch (const std::exception& e) {
        QMessageBox::critical(window(), kForgetCaption, ToScreen(e.what()));
    }
    RefreshCounts();
}

}  // namespace brimwell::ui
