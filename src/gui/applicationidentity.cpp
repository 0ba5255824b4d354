#include "applicationidentity.h"

#include "programidentity.h"
#include "tlvwindow.h"

#include <QApplication>
#include <QIcon>

void setApplicationIdentity()
{
    // Qt's X11 platform writes the application name as the WM_CLASS class, a Latin-1 property that
    // desktops match with the desktop entry's StartupWMClass: it is the ASCII application id. The
    // Japanese name is in the desktop entry and the Windows version resource.
    QApplication::setApplicationName(QStringLiteral(TALVERO_APP_ID));
    // No display name: Qt would append it to the title of every window but the start window.
    QApplication::setApplicationVersion(QStringLiteral(TALVERO_VERSION));
    // The Wayland application id, by which the desktop finds the desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(TALVERO_APP_ID));
    QApplication::setWindowIcon(programIcon(QStringLiteral("talvero")));
}
