#include "applicationidentity.h"

#include "tlvwindow.h"

#include <QApplication>
#include <QIcon>

void setApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("タルヴェロセーブデータエディタ"));
    QApplication::setApplicationDisplayName(QStringLiteral("Talvero データエディタ"));
    QApplication::setApplicationVersion(QStringLiteral(TALVERO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.talvero.DataEditor"));
    QApplication::setWindowIcon(programIcon(QStringLiteral("talvero")));
}
