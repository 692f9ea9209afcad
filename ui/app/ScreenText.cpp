#include "app/ScreenText.h"

#include "common/Text.h"

namespace brimwell::ui {

QString ToScreen(const std::string& bytes) { return QString::fromStdString(DisplayText(bytes)); }

std::string FromScreen(const QString& text) { return StoredText(text.toStdString()); }

}  // namespace brimwell::ui
