/*
 * A progress window that only displays what it is told. ProgressText sets the three description
 * lines and resets the bar. ProgressBar scales the byte counts to the bar and fills the counter
 * and time lines. ShowProgress shows or hides both the window and Cancel. Cancel, Escape and the
 * close box all end in the CancelPressed signal and never close the window themselves; closing is
 * left to the caller.
 */
#include "update/TfmWizard.h"

#include "app/ScreenText.h"
#include "update/CorvaneMessages.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brimwell::ui {
namespace {

// Plain text, so file names and sources are never read as rich text.
QLabel* NamedLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

TfmWizard::TfmWizard(QWidget* parent)
    : QDialog(parent), lblStatus(NamedLabel("lblStatus")), lblFile(NamedLabel("lblFile")),
      lblSource(NamedLabel("lblSource")), lblCounter(NamedLabel("lblCounter")), lblElapsed(NamedLabel("lblElapsed")),
      ProgressBar1(new QProgressBar), btnCancel(new QPushButton(ToScreen(kCorvaneMessages[18])))
{
    setObjectName(QStringLiteral("fmWizard"));
    setWindowTitle(ToScreen(kCorvaneMessages[msgCaption]));
    // Keeps the progress in view above the program's other windows.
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
    connect(btnCancel, &QPushButton::clicked, this, &TfmWizard::CancelPressed);
}

void TfmWizard::reject()
{
    // With Cancel hidden, as in silent runs, Escape and the close box do nothing. The base reject
    // is never called, so the window never hides itself.
    if (btnCancel->isVisible())
        emit CancelPressed();
}

void TfmWizard::ShowProgress(bool visible, bool cancellable)
{
    btnCancel->setVisible(cancellable);
    setVisible(visible);
}

void TfmWizard::ProgressText(const std::string& status, const std::string& file, const std::string& source)
{
    lblStatus->setText(ToScreen(status));
    lblFile->setText(ToScreen(file));
    lblSource->setText(ToScreen(source));
    // Each new file starts its bar from zero.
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
    lblCounter->setText(ToScreen(counter));
    lblElapsed->setText(ToScreen(elapsed));
}

}  // namespace brimwell::ui
