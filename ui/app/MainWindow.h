#pragma once

#include <QMainWindow>

namespace brimwell::ui {

inline constexpr const char* kAppTitle = "Brimwell v2.21";

// The main window. It owns the long-lived state of a run and shows the
// message list; for now it is the empty frame the rest is built into.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
};

}  // namespace brimwell::ui
