#pragma once

#include "common/Text.h"

#include <QString>

#include <string>

namespace brimwell::ui {

// The one crossing between the engine's stored bytes and the screen's text.
inline QString ToQ(const std::string& bytes)
{
    return QString::fromStdString(DisplayText(bytes));
}

inline std::string FromQ(const QString& text)
{
    return StoredText(text.toStdString());
}

}  // namespace brimwell::ui
