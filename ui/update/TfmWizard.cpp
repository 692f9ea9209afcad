#include "update/TfmWizard.h"

#include "app/ScreenText.h"
#include "update/TfmLogin.h"
#include "update/ProgramVersion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace brimwell::ui {
namespace {

QString Text(const std::string& s)
{
    return ToScreen(s);
}

QLabel* NamedLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The component's start-up check waits this long after start, so the main
// window is up first.
constexpr int kAutoCheckDelayMs = 2000;

}  // namespace

TfmWizard::TfmWizard(QWidget* parent)
    : QDialog(parent), lblStatus(NamedLabel("lblStatus")), lblFile(NamedLabel("lblFile")),
      lblSource(NamedLabel("lblSource")), lblCounter(NamedLabel("lblCounter")), lblElapsed(NamedLabel("lblElapsed")),
      ProgressBar1(new QProgressBar), btnCancel(new QPushButton(Text(kCorvaneMessages[18])))
{
    setObjectName(QStringLiteral("fmWizard"));
    setWindowTitle(Text(kCorvaneMessages[msgCaption]));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(lblStatus), static_cast<QWidget*>(lblFile),
                       static_cast<QWidget*>(lblSource), static_cast<QWidget*>(ProgressBar1),
                       static_cast<QWidget*>(lblCounter), static_cast<QWidget*>(lblElapsed)})
        layout->addWidget(w);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    connect(btnCancel, &QPushButton::clicked, this, [this] { cancelPressed_ = true; });
}

void TfmWizard::reject()
{
    if (btnCancel->isVisible())
        cancelPressed_ = true;
}

void TfmWizard::ShowMessage(const std::string& text, const std::string& caption, Icon icon)
{
    const auto box = icon == Icon::Error     ? QMessageBox::Critical
                     : icon == Icon::Warning ? QMessageBox::Warning
                                             : QMessageBox::Information;
    QMessageBox message(box, Text(caption), Text(text), QMessageBox::Ok, parentWidget());
    message.exec();
}

bool TfmWizard::Ask(const std::string& text, const std::string& caption, Buttons buttons)
{
    const bool yesNo = buttons == Buttons::YesNo;
    QMessageBox message(yesNo ? QMessageBox::Question : QMessageBox::Information, Text(caption), Text(text),
                        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel,
                        QuestionParent());
    const int answer = message.exec();
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

std::optional<Credentials> TfmWizard::AskLogin(bool proxy, const std::string& host)
{
    TfmLogin login(QuestionParent());
    return login.Ask(proxy, Text(host));
}

QWidget* TfmWizard::QuestionParent()
{
    return isVisible() ? static_cast<QWidget*>(this) : parentWidget();
}

void TfmWizard::Beep()
{
    QApplication::beep();
}

void TfmWizard::ShowProgress(bool visible, bool cancellable)
{
    btnCancel->setVisible(cancellable);
    cancelPressed_ = false;
    setVisible(visible);
}

void TfmWizard::ProgressText(const std::string& status, const std::string& file, const std::string& source)
{
    lblStatus->setText(Text(status));
    lblFile->setText(Text(file));
    lblSource->setText(Text(source));
    ProgressBar1->setValue(0);
}

void TfmWizard::ProgressBar(std::int64_t done, std::int64_t expected, const std::string& counter,
                            const std::string& elapsed)
{
    // In thousandths, so that files over 2 GB still fit the bar's range; an
    // unknown size shows the busy bar.
    constexpr int kSteps = 1000;
    ProgressBar1->setRange(0, expected > 0 ? kSteps : 0);
    if (expected > 0)
        ProgressBar1->setValue(static_cast<int>(std::min(done, expected) * kSteps / expected));
    lblCounter->setText(Text(counter));
    lblElapsed->setText(Text(elapsed));
}

bool TfmWizard::ProcessEvents()
{
    QCoreApplication::processEvents();
    const bool pressed = cancelPressed_;
    cancelPressed_ = false;
    return pressed;
}

bool TfmWizard::OpenUrl(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl(Text(url)));
}

void TfmWizard::Quit()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

UpdateChecker::UpdateChecker(const std::filesystem::path& dataDir, QWidget* parent)
    : QObject(parent), wizard_(new TfmWizard(parent))
{
    corvane_ = std::make_unique<TvxCorvane>(*wizard_, dataDir, QCoreApplication::applicationDirPath().toStdString());
    corvane_->VersionNumber = kProgramVersionNumber;
    corvane_->VersionDate = kProgramVersionDate;
    corvane_->ProgramPath = QCoreApplication::applicationFilePath().toStdString();
    corvane_->LogFile = false;
    corvane_->LaunchApp = false;
    corvane_->ShowMessages = mAskUpgrade | mPromptCancel | mPasswordRequest;
}

void UpdateChecker::StartUp(bool checkUpdates)
{
    corvane_->Start();
    // Without an update source the silent check would say nothing and call
    // nobody: nothing to schedule.
    if (checkUpdates && !corvane_->URLPath.empty())
        QTimer::singleShot(kAutoCheckDelayMs, this, [this] {
            if (!busy_) {
                busy_ = true;
                corvane_->Check(false);
                busy_ = false;
            }
        });
}

void UpdateChecker::CheckButton()
{
    if (busy_)
        return;
    busy_ = true;
    corvane_->Check(true);
    busy_ = false;
}

}  // namespace brimwell::ui
