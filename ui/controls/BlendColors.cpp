/*
 * Averages the two colours, then moves every channel by one shift toward a mean of 210.
 */
#include "controls/BlendColors.h"

#include <algorithm>

namespace brimwell::ui {

QColor BlendColors(const QColor& a, const QColor& b)
{
    const int r = (a.red() + b.red()) / 2;
    const int g = (a.green() + b.green()) / 2;
    const int bl = (a.blue() + b.blue()) / 2;
    const int mean = (r + g + bl) / 3;
    // With a=(0,120,215) and b=white, the mean is (127,187,235) and the shift is 27. That would
    // push 235 to 262, so the shift drops to 20, giving (147,207,255).
    int shift = 210 - mean;
    const int top = std::max({r, g, bl});
    if (top + shift > 255)
        shift = 255 - top;
    return QColor(std::clamp(r + shift, 0, 255), std::clamp(g + shift, 0, 255), std::clamp(bl + shift, 0, 255));
}

}  // namespace brimwell::ui
