#pragma once

#include <QLabel>

namespace brimwell::ui {

// One panel of the main window's status bar. A screen reader finds it as
// a named field with a value: its accessible name says what it counts
// ("Good messages"), its value is the text shown without the blanks that
// pad it ("2"), also readable as text, and its tool tip describes it.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    StatusPanel(const QString& name, const QString& toolTip, QWidget* parent = nullptr);

    // Shows `text` and tells a listening screen reader that the value changed.
    void SetText(const QString& text);
    QString Value() const { return text().trimmed(); }
};

}  // namespace brimwell::ui
