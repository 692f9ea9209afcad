/*
 * Builds the main window's status bar as one column: a rich-text learning note, hidden while
 * empty, above a row of nine fixed-width StatusPanel widgets set up from the kPanels table, with
 * the progress bar laid inside panel 1. The setters route text by panel index: panel 0 takes the
 * status text and panels 2 to 7 take the formatted statistics. The constructor fills panels_, so
 * every setter and accessor depends on it having run.
 */
#include "app/MainStatusBar.h"

#include "app/ScreenText.h"
#include "app/StatusPanel.h"
#include "check/Statistics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

// One row of the panel table. Vertical centring is added to the alignment in the constructor.
struct PanelSpec {
    int width;
    Qt::Alignment alignment;
    const char* name;  // what a screen reader says the panel is
    const char* tip;   // what the numbers mean, for the pointer and the screen reader
};

// Indexed by panel number. SetStatistics relies on entries 2 to 7 following the order of its
// values array.
constexpr PanelSpec kPanels[MainStatusBar::kPanelCount] = {
    {190, Qt::AlignLeft, "Status", "What Brimwell is doing or did last"},
    {50, Qt::AlignLeft, "Progress", "How far the check has come"},
    {42, Qt::AlignCenter, "Good messages", "Good messages in the list"},
    {42, Qt::AlignCenter, "Junk messages", "Junk messages in the list"},
    {55, Qt::AlignCenter, "Good share of this list", "Good messages as a share of the list"},
    {55, Qt::AlignCenter, "Junk share of this list", "Junk messages as a share of the list"},
    {55, Qt::AlignCenter, "Good share overall", "Good messages as a share of all mail checked so far"},
    {56, Qt::AlignCenter, "Junk share overall", "Junk messages as a share of all mail checked so far"},
    {1, Qt::AlignLeft, "Spare", "Not used"},
};

}  // namespace

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent), note_(new QLabel), progress_(new QProgressBar)
{
    setObjectName(QStringLiteral("StatusBar1"));
    setAccessibleName(QStringLiteral("Status bar"));
    setSizeGripEnabled(false);
    // The panels sit edge to edge, as wide as the window, so they share one
    // row of their own instead of the status bar's spaced one; the learning
    // note, when shown, takes a line above them.
    auto* lines = new QWidget(this);
    auto* linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(1);
    note_->setObjectName(QStringLiteral("lblLearningNote"));
    note_->setAccessibleName(QStringLiteral("Learning"));
    note_->setTextFormat(Qt::RichText);
    note_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    note_->hide();
    // The link's href is not examined: any activated link emits LearnRequested.
    connect(note_, &QLabel::linkActivated, this, &MainStatusBar::LearnRequested);
    linesLayout->addWidget(note_);
    auto* row = new QWidget(lines);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    linesLayout->addWidget(row);
    // Stretch factor 1 lets the column take the bar's whole width.
    addWidget(lines, 1);
    for (int i = 0; i < kPanelCount; ++i) {
        auto* panel = new StatusPanel(QString::fromLatin1(kPanels[i].name), QString::fromLatin1(kPanels[i].tip), row);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kPanels[i].width);
        panel->setAlignment(kPanels[i].alignment | Qt::AlignVCenter);
        // Only the last, spare panel is drawn without a frame.
        panel->setFrameShape(i == kPanelCount - 1 ? QFrame::NoFrame : QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        rowLayout->addWidget(panel);
        panels_[std::size_t(i)] = panel;
    }
    // The trailing stretch keeps the panels at their fixed widths, packed to the left, when the
    // window is wider than their sum.
    rowLayout->addStretch();
    // The bar sits inside panel 1, a pixel in from its top and its sides.
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setAccessibleName(QStringLiteral("Check progress"));
    progress_->setTextVisible(false);
    auto* layout = new QHBoxLayout(panels_[1]);
    layout->setContentsMargins(0, 1, 5, 1);
    layout->addWidget(progress_);
    progress_->hide();
}

QString MainStatusBar::PanelText(int i) const { return panels_[std::size_t(i)]->text(); }

void MainStatusBar::SetStatusText(const QString& text) { panels_[0]->SetText(text); }

void MainStatusBar::SetStatistics(const StatisticsCounts& counts)
{
    const StatisticsTexts texts = FormatStatistics(counts);
    const std::string* values[] = {&texts.good, &texts.junk, &texts.goodShare, &texts.junkShare,
                                   &texts.overallGoodShare, &texts.overallJunkShare};
    // Value i goes to panel i + 2, skipping the status and progress panels. For example,
    // overallJunkShare (i = 5) lands in panel 7.
    for (int i = 0; i < 6; ++i)
        panels_[std::size_t(i + 2)]->SetText(ToScreen(*values[i]));
}

void MainStatusBar::SetLearningNote(const QString& text)
{
    note_->setText(text);
    // Hiding the note removes its line, so the panel row is the bar's only line.
    note_->setVisible(!text.isEmpty());
}

void MainStatusBar::SetProgress(int position, int maximum, bool visible)
{
    // The maximum is kept at least 1, and the value is capped at that maximum. For example,
    // maximum 0 and position 3 give the range 0..1 with value 1, a full bar.
    progress_->setMaximum(std::max(maximum, 1));
    progress_->setValue(std::min(position, std::max(maximum, 1)));
    progress_->setVisible(visible);
}

}  // namespace brimwell::ui
