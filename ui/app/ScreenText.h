#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace brimwell::ui {

// The one crossing between the engine's bytes and the screen's text.
QString ToScreen(std::string_view bytes);
std::string FromScreen(const QString& text);

}  // namespace brimwell::ui
