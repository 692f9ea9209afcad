#pragma once

#include <QString>

#include <string>

namespace brimwell::ui {

// The one crossing between the engine's bytes and the screen's text.
QString ToScreen(const std::string& bytes);
std::string FromScreen(const QString& text);

}  // namespace brimwell::ui
