/*
 * Converts between the stored FontSpec and ColorValue forms and Qt's QFont and QColor, with a
 * short font caption for display.
 */
#include "app/ScreenFont.h"

#include "app/ScreenText.h"

#include <QPalette>

#include <iterator>

namespace brimwell::ui {

QFont ToQFont(const FontSpec& spec)
{
    QFont font(ToScreen(spec.Name));
    // A size of zero or below keeps Qt's default point size.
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
    base.Name = FromScreen(font.family());
    // pointSize is -1 for fonts sized in pixels; base then keeps its stored size.
    if (font.pointSize() > 0)
        base.Size = font.pointSize();
    base.Bold = font.bold();
    base.Italic = font.italic();
    base.Underline = font.underline();
    base.StrikeOut = font.strikeOut();
    return base;
}

QColor ToQColor(ColorValue value)
{
    const auto v = static_cast<std::uint32_t>(value);
    // A high byte equal to kSystemColorBase marks a system colour whose low byte indexes kRoles;
    // indexes past the table fall back to WindowText.
    if ((v & 0xFF000000u) == static_cast<std::uint32_t>(kSystemColorBase)) {
        static constexpr QPalette::ColorRole kRoles[] = {
            QPalette::Window, QPalette::Window, QPalette::Highlight, QPalette::Window, QPalette::Window,
            QPalette::Base, QPalette::WindowText, QPalette::WindowText, QPalette::WindowText};
        const std::uint32_t i = v & 0xFFu;
        return QPalette().color(i < std::size(kRoles) ? kRoles[i] : QPalette::WindowText);
    }
    // Otherwise the low byte is red, the next green and the next blue: 0x0000FF gives pure red.
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

QString FontCaption(const QFont& font)
{
    return font.family() + QStringLiteral(", ") + QString::number(font.pointSize());
}

}  // namespace brimwell::ui
