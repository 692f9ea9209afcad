#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace brimwell::ui {

// Gives a control the name tests and screen readers find it by.
template <typename W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The label a field stands beside. It is the field's buddy and gives the
// field its accessible name: a screen reader finds a buddy only among the
// field's siblings, and a field with a note beside it (WithNote) sits in a
// row of its own, so the name is set on the field as well. A drop-down's
// typing line and list are fields of their own to a screen reader.
inline QLabel* FieldLabel(const char* text, QWidget* field)
{
    auto* label = new QLabel(QString::fromLatin1(text));
    label->setBuddy(field);
    const QString name = QString::fromLatin1(text).remove(QLatin1Char('&'));
    field->setAccessibleName(name);
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        combo->view()->setAccessibleName(name);
        if (combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name);
    }
    return label;
}

// A field with a greyed example or default beside it ("Default 110"); the
// note is also what a screen reader adds to the field's name.
inline QWidget* WithNote(QWidget* field, const char* note)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    auto* label = new QLabel(QString::fromLatin1(note));
    label->setEnabled(false);
    layout->addWidget(label);
    field->setAccessibleDescription(QString::fromLatin1(note));
    return row;
}

}  // namespace brimwell::ui
