/*
 * Checks line edits strictly as 32-bit integers; a failing field becomes a record with its error
 * text, which ShowConversionFailure reports by revealing the field, warning and selecting its
 * text.
 */
#include "config/IntegerField.h"

#include "app/ScreenText.h"
#include "common/Numbers.h"

#include <QMessageBox>
#include <QTabWidget>

namespace brimwell::ui {

std::optional<std::int32_t> FieldInteger(const QLineEdit* field)
{
    return ParseInt32(FromScreen(field->text()));
}

std::optional<ConversionFailure> CheckInteger(QLineEdit* field)
{
    if (FieldInteger(field))
        return std::nullopt;
    return ConversionFailure{field, ToScreen(InvalidIntegerText(FromScreen(field->text())))};
}

void ShowConversionFailure(QWidget* parent, const ConversionFailure& failure)
{
    // The field may sit on a page the user is not looking at.
    for (QWidget* w = failure.field; w; w = w->parentWidget()) {
        // A QTabWidget holds its pages in an inner stack, so a tab page's grandparent is the tab
        // widget; walking all ancestors also opens tabs nested inside other tabs.
        QWidget* stack = w->parentWidget();
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
    }
    QMessageBox::critical(parent, QString::fromLatin1(kApplicationTitle), failure.text);
    failure.field->setFocus();
    failure.field->selectAll();
}

}  // namespace brimwell::ui
