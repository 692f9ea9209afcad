/*
 * Converts between the program's FontSpec and QFont, and formats a font as "family, size" for a
 * button caption.
 */
#include "config/FontBridge.h"

#include "config/QtText.h"

namespace brimwell::ui {

QFont ToQFont(const FontSpec& spec)
{
    QFont font(ToQ(spec.Name));
    // A size of zero or less keeps QFont's default size.
    if (spec.Size > 0)
        font.setPointSize(spec.Size);
    font.setBold(spec.Bold);
    font.setItalic(spec.Italic);
    font.setUnderline(spec.Underline);
    font.setStrikeOut(spec.StrikeOut);
    return font;
}

FontSpec FromQFont(const QFont& font, FontSpec base)
{
    base.Name = FromQ(font.family());
    // base supplies what QFont does not carry. Its Size also stays when the font has no point
    // size: pointSize returns -1 for pixel-sized fonts.
    if (font.pointSize() > 0)
        base.Size = font.pointSize();
    base.Bold = font.bold();
    base.Italic = font.italic();
    base.Underline = font.underline();
    base.StrikeOut = font.strikeOut();
    return base;
}

QString FontCaption(const QFont& font)
{
    return font.family() + QStringLiteral(", ") + QString::number(font.pointSize());
}

}  // namespace brimwell::ui
