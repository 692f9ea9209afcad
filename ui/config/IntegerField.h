#pragma once

#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <optional>

namespace brimwell::ui {

// A field that must hold an integer and does not: the field, to show the
// user, and the error's text.
struct ConversionFailure {
    QLineEdit* field = nullptr;
    QString text;
};

// The field's value read strictly, as the settings were always read.
std::optional<std::int32_t> FieldInteger(const QLineEdit* field);
// Nothing when the field holds an integer.
std::optional<ConversionFailure> CheckInteger(QLineEdit* field);

// Shows the error box titled with the program's name and puts the caret
// into the field.
void ShowConversionFailure(QWidget* parent, const ConversionFailure& failure);

inline constexpr const char* kApplicationTitle = "Brimwell";

}  // namespace brimwell::ui
