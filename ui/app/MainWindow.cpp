#include "app/MainWindow.h"

#include <QWidget>

namespace brimwell::ui {

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setCentralWidget(new QWidget(this));
    // A fixed frame with the designed client area, minimise but no maximise.
    setFixedSize(546, 361);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

}  // namespace brimwell::ui
