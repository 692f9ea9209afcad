/*
 * A line edit whose SetMargin applies one inner margin on both sides. With TabOnEnter on, the
 * Enter key moves the focus like Tab.
 */
#include "controls/TvxEdit.h"

#include <QKeyEvent>

namespace brimwell::ui {

TvxEdit::TvxEdit(QWidget* parent) : QLineEdit(parent) {}

void TvxEdit::SetMargin(int pixels)
{
    margin_ = std::max(0, pixels);
    setTextMargins(margin_, 0, margin_, 0);
}

void TvxEdit::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Moving the focus needs a parent, and Shift+Enter goes backwards. Otherwise Enter reaches
    // QLineEdit as usual.
    if (enter && tabOnEnter_ && parentWidget()) {
        focusNextPrevChild(!(e->modifiers() & Qt::ShiftModifier));
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

}  // namespace brimwell::ui
