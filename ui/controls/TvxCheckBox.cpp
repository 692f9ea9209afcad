/*
 * Draws a check box or radio button itself: the style's indicator at the top left and the caption
 * word-wrapped to its right. The size hints use the same text rectangle. sizeHint caps the width
 * at 240 and takes its height from heightForWidth, which measures the wrapped caption. Both
 * template instances are compiled here.
 */
#include "controls/TvxCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <type_traits>

namespace brimwell::ui {

namespace {
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
constexpr int kPreferredWidth = 240;

// Chooses check-box metrics and primitives for QCheckBox, and radio-button ones for any other
// Button.
template <class Button>
constexpr bool isCheckBox = std::is_same_v<Button, QCheckBox>;
}  // namespace

template <class Button>
TvxWrappingButton<Button>::TvxWrappingButton(const QString& text, QWidget* parent) : Button(text, parent)
{
    QSizePolicy policy = this->sizePolicy();
    policy.setHeightForWidth(true);
    // Its height follows its width: a layout gives it the height its width
    // needs, so the height of the narrow preferred size is no minimum (as a
    // button's fixed height would be) that stretches the window.
    policy.setVerticalPolicy(QSizePolicy::Maximum);
    this->setSizePolicy(policy);
}

template <class Button>
QRect TvxWrappingButton<Button>::indicatorRect() const
{
    const QStyle::PixelMetric w = isCheckBox<Button> ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth;
    const QStyle::PixelMetric h = isCheckBox<Button> ? QStyle::PM_IndicatorHeight : QStyle::PM_ExclusiveIndicatorHeight;
    // The indicator sits at x 0, one pixel down from the top, sized by the style's metrics.
    return QRect(0, 1, this->style()->pixelMetric(w, nullptr, this), this->style()->pixelMetric(h, nullptr, this));
}

template <class Button>
QRect TvxWrappingButton<Button>::textRect(int width) const
{
    const QStyle::PixelMetric spacing =
        isCheckBox<Button> ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing;
    // The text begins after the indicator plus the style's label spacing. Its width is at least 1,
    // and the height of 10000 gives boundingRect room to wrap without clipping.
    const int left = indicatorRect().right() + 1 + this->style()->pixelMetric(spacing, nullptr, this);
    return QRect(left, 0, std::max(1, width - left), 10000);
}

template <class Button>
int TvxWrappingButton<Button>::heightForWidth(int width) const
{
    const QRect bounds = this->fontMetrics().boundingRect(textRect(width), kTextFlags, this->text());
    // The indicator's bottom plus 2 is the floor: a 13-pixel indicator sits at y 1, ends at 13 and
    // gives at least 15, even for a one-line caption.
    return std::max(indicatorRect().bottom() + 2, bounds.height() + 2);
}

template <class Button>
QSize TvxWrappingButton<Button>::sizeHint() const
{
    // textRect(0) only supplies the text's left edge. The single-line width is then capped, so a
    // left edge of 20 and a 300-pixel caption give 322, cut to 240, which makes the caption wrap.
    const int natural = textRect(0).left() + this->fontMetrics().horizontalAdvance(this->text()) + 2;
    const int width = std::min(natural, kPreferredWidth);
    return QSize(width, heightForWidth(width));
}

template <class Button>
QSize TvxWrappingButton<Button>::minimumSizeHint() const
{
    // The minimum is only the indicator, so a layout may squeeze the caption's width away.
    return QSize(indicatorRect().width(), indicatorRect().height() + 2);
}

template <class Button>
void TvxWrappingButton<Button>::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    this->initStyleOption(&option);
    // The caption is cleared so the style draws only the indicator; the text is drawn separately,
    // clipped to the widget.
    option.text.clear();
    option.rect = indicatorRect();
    p.drawPrimitive(isCheckBox<Button> ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton, option);
    const QRect text = textRect(this->width()).intersected(this->rect());
    // The text takes WindowText from the Active or Disabled colour group, depending on whether the
    // button is enabled.
    p.setPen(this->palette().color(this->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(text, kTextFlags, this->text());
    if (this->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame fits the drawn text, widened by one pixel on each side.
        focus.rect = this->fontMetrics().boundingRect(text, kTextFlags, this->text()).adjusted(-1, 0, 1, 0);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

template class TvxWrappingButton<QCheckBox>;
template class TvxWrappingButton<QRadioButton>;

}  // namespace brimwell::ui
