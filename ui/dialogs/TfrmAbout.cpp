/*
 * Builds the about box (logo, name, version, Close button) in a layout fixed to its natural size,
 * and fades it in. Each showEvent resets the opacity to zero and starts the timer. Each tick
 * raises the opacity by a fixed step out of 255 until full, then stops the timer.
 */
#include "dialogs/TfrmAbout.h"

#include "app/Icons.h"
#include "brimwell/Version.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {
// 255 / 5 gives 51 ticks; at 15 ms each, the fade lasts about 765 ms.
constexpr int kFadeStep = 5;
constexpr int kFadeIntervalMs = 15;
}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral("About Brimwell"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(246, 246, 246));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(ProgramIcon().pixmap(96, 96));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("Brimwell logo"));
    auto* name = new QLabel(QStringLiteral("<b style='font-size:18pt;color:#1d5c8a'>Brimwell</b>"), this);
    name->setObjectName(QStringLiteral("Image2"));
    name->setAlignment(Qt::AlignCenter);
    name->setAccessibleName(QStringLiteral("Brimwell"));
    auto* version = new QLabel(QStringLiteral("Version ") + QLatin1String(kVersion), this);
    version->setObjectName(QStringLiteral("Label1"));
    version->setAlignment(Qt::AlignCenter);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Button1"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logo);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FadeTimer.setInterval(kFadeIntervalMs);
    connect(&FadeTimer, &QTimer::timeout, this, &TfrmAbout::FadeTimerTimer);
}

void TfrmAbout::showEvent(QShowEvent* e)
{
    // Reset before the base show, so each showing starts transparent instead of at the last
    // opacity.
    opacity_ = 0;
    applyOpacity();
    QDialog::showEvent(e);
    FadeTimer.start();
}

void TfrmAbout::FadeTimerTimer()
{
    // Clamped so the last tick lands exactly on 255.
    opacity_ = std::min(255, opacity_ + kFadeStep);
    applyOpacity();
    if (opacity_ >= 255)
        FadeTimer.stop();
}

// Maps 0–255 onto 0.0–1.0; for example 128 gives about 0.50.
void TfrmAbout::applyOpacity() { setWindowOpacity(opacity_ / 255.0); }

}  // namespace brimwell::ui
