#pragma once

#include <QStatusBar>

#include <array>

class QLabel;
class QProgressBar;

namespace brimwell {
struct StatisticsCounts;
}

namespace brimwell::ui {

class StatusPanel;

// The main window's status bar: nine panels (status text, progress, good
// and junk counts, their shares in this list and overall, a spare) with the
// progress bar inside panel 1.
class MainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 9;

    explicit MainStatusBar(QWidget* parent = nullptr);

    StatusPanel* Panel(int i) const { return panels_[std::size_t(i)]; }
    QString PanelText(int i) const;
    void SetStatusText(const QString& text);
    void SetStatistics(const StatisticsCounts& counts);
    QProgressBar* ProgressBar1() const { return progress_; }
    void SetProgress(int position, int maximum, bool visible);
    // A line above the panels, while the learning stage does not decide:
    // why, and a link to learn from the user's sorted mail. Empty hides it.
    void SetLearningNote(const QString& text);
    QLabel* LearningNote() const { return note_; }

signals:
    // The note's link was followed.
    void LearnRequested();

private:
    QLabel* note_;
    std::array<StatusPanel*, kPanelCount> panels_{};
    QProgressBar* progress_;
};

}  // namespace brimwell::ui
