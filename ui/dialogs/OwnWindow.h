#pragma once

#include <QMessageBox>

class QWidget;

namespace brimwell::ui {

// Qt's window modality blocks the whole chain of transient parents and every
// window hanging from it: a question modal to a window that floats over the
// main window would block the main window and all its other windows too.
// Cut off from that chain, `window` (still owned and deleted by its parent)
// is a window of its own, so what is modal to it blocks it alone.
void MakeOwnWindow(QWidget& window);

// A message box modal to `owner`'s window only, waiting for the answer: the
// program's other windows go on taking input meanwhile. A question that
// deletes makes No its default, so a hasty Enter keeps everything.
QMessageBox::StandardButton AskInWindow(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The same box shown without waiting (nothing follows the answer); it
// deletes itself when closed.
QMessageBox* TellInWindow(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text);

}  // namespace brimwell::ui
