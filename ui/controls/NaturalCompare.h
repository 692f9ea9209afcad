#pragma once

#include <QStringView>

namespace brimwell::ui {

// Orders texts the way people read them: "Item 2" before "Item 10", upper-
// and lower-case letters alike, digits before letters at the same position.
// Negative when a sorts first, positive when it sorts after, 0 when equal.
int NaturalCompare(QStringView a, QStringView b);

// A case-insensitive comparison that folds only the ASCII letters.
int AsciiCaseCompare(QStringView a, QStringView b);

}  // namespace brimwell::ui
