#pragma once

#include <QColor>

namespace brimwell::ui {

// The fill of a selected row in the owner-drawn lists: the mean of the two
// colours, brightened to about 210 without clipping a channel.
QColor BlendColors(const QColor& a, const QColor& b);

}  // namespace brimwell::ui
