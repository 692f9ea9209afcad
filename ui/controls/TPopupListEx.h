#pragma once

#include <QEvent>
#include <QObject>

namespace brimwell::ui {

// Tells the active window when any popup menu opens and closes, so a window
// can act when a menu closed without a choice. Install one per application.
class TPopupListEx : public QObject {
public:
    static constexpr QEvent::Type MenuClosed = QEvent::Type(46057);
    static constexpr QEvent::Type EnterMenuLoop = QEvent::Type(46058);
    static constexpr QEvent::Type ExitMenuLoop = QEvent::Type(46059);

    explicit TPopupListEx(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace brimwell::ui
