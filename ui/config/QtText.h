#pragma once

#include "common/Text.h"

#include <QString>

#include <string>

namespace brimwell::ui {

// The one crossing between the engine's stored bytes and the screen's text.
inline QString ToQ(const std::string& bytes)
{
    // Most stored text is plain ASCII, which needs no decision about its set.
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return QString::fromStdString(DisplayText(bytes));
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string FromQ(const QString& text)
{
    return StoredText(text.toStdString());
}

}  // namespace brimwell::ui
