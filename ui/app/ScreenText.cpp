#include "app/ScreenText.h"

#include "common/Text.h"

namespace brimwell::ui {

QString ToScreen(std::string_view bytes)
{
    // Most stored text is plain ASCII, which needs no decision about its set.
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return QString::fromStdString(DisplayText(bytes));
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FromScreen(const QString& text) { return StoredText(text.toStdString()); }

}  // namespace brimwell::ui
