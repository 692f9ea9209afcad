#pragma once

#include <QCheckBox>
#include <QRadioButton>

namespace brimwell::ui {

// A check box or radio button whose caption wraps inside the control's width
// and starts at its top, for long option texts. The whole control is the
// click target.
template <class Button>
class TvxWrappingButton : public Button {
public:
    explicit TvxWrappingButton(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }

private:
    QRect indicatorRect() const;
    QRect textRect(int width) const;
};

using TvxCheckBox = TvxWrappingButton<QCheckBox>;
using TvxRadioButton = TvxWrappingButton<QRadioButton>;

extern template class TvxWrappingButton<QCheckBox>;
extern template class TvxWrappingButton<QRadioButton>;

}  // namespace brimwell::ui
