#pragma once

#include <QLineEdit>

namespace brimwell::ui {

// A line edit with equal inner margins left and right, and optionally Enter
// moving the focus on (Shift+Enter back) instead of being typed.
class TvxEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TvxEdit(QWidget* parent = nullptr);

    int Margin() const { return margin_; }
    void SetMargin(int pixels);  // below 0 counts as 0
    bool TabOnEnter() const { return tabOnEnter_; }
    void SetTabOnEnter(bool on) { tabOnEnter_ = on; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int margin_ = 0;
    bool tabOnEnter_ = false;
};

}  // namespace brimwell::ui
