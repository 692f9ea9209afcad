#pragma once

#include "settings/Font.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace brimwell::ui {

// The stored fonts and colours on the screen, and back.

// The message font between its stored form and the screen.
QFont ToQFont(const FontSpec& spec);
// The face, style and size of `font` over `base` (whose colour it keeps).
FontSpec FromQFont(const QFont& font, FontSpec base);
// A stored colour on the screen; system colours take the palette's.
QColor ToQColor(ColorValue value);
// "Tahoma, 9": what the font button shows.
QString FontCaption(const QFont& font);

}  // namespace brimwell::ui
