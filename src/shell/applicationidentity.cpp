#include "applicationidentity.h"

#include <QApplication>
#include <QIcon>

void setApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("タルヴェロセーブデータエディタ"));
    // No display name: Qt would append it to the title of every window but the start window.
    QApplication::setApplicationVersion(QStringLiteral(TALVERO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.talvero.DataEditor"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/talvero/talvero.svg")));
}
