#include "dialogs/OwnWindow.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace brimwell::ui {

namespace {

// Undoes the link at every showing: the native window is made (and linked
// to the parent's) just before, and a window made early would change how
// the platform places and hands the pointer to windows not shown yet.
class CutTransientParent : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (QWindow* handle = static_cast<QWidget*>(watched)->windowHandle())
                handle->setTransientParent(nullptr);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void MakeOwnWindow(QWidget& window)
{
    window.installEventFilter(new CutTransientParent(&window));
}

QMessageBox::StandardButton AskInWindow(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::WindowModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox* TellInWindow(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

}  // namespace brimwell::ui
