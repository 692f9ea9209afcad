/*
 * Installs a filter on the whole application and watches for any QMenu being shown or hidden. It
 * then sends custom events to whichever window is active at that moment: EnterMenuLoop on show,
 * and MenuClosed followed by ExitMenuLoop on hide. Nothing is sent when no window is active, and
 * no event is ever consumed.
 */
#include "controls/TPopupListEx.h"

#include <QApplication>
#include <QMenu>

namespace brimwell::ui {

TPopupListEx::TPopupListEx(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

bool TPopupListEx::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && qobject_cast<QMenu*>(watched)) {
        if (QWidget* form = QApplication::activeWindow()) {
            if (type == QEvent::Show) {
                QEvent enter(EnterMenuLoop);
                QCoreApplication::sendEvent(form, &enter);
            } else {
                QEvent closed(MenuClosed);
                QCoreApplication::sendEvent(form, &closed);
                QEvent exit(ExitMenuLoop);
                QCoreApplication::sendEvent(form, &exit);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace brimwell::ui
