#pragma once

#include <QHBoxLayout>
#include <QLabel>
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

// A field with a greyed example or default beside it ("Default 110").
inline QWidget* WithNote(QWidget* field, const char* note)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    auto* label = new QLabel(QString::fromLatin1(note));
    label->setEnabled(false);
    layout->addWidget(label);
    return row;
}

}  // namespace brimwell::ui
