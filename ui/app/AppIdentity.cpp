/*
 * Sets the application and organisation names that settings are stored under, and the desktop
 * entry name.
 */
#include "app/AppIdentity.h"

#include <QApplication>

namespace brimwell::ui {

void IdentifyApplication()
{
    QApplication::setApplicationName(QStringLiteral("Brimwell"));
    QApplication::setOrganizationName(QStringLiteral("Velstrom"));
    QGuiApplication::setDesktopFileName(QStringLiteral("brimwell"));
}

}  // namespace brimwell::ui
