#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimwell"));
    QApplication::setOrganizationName(QStringLiteral("Velstrom"));
    brimwell::ui::TForm1 window;
    window.show();
    return app.exec();
}
