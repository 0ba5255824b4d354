// The least a Qt program can do to show a window like the editor's first one: a dialog with the
// same flags, caption, fixed size, font and icon, centred the same way, that shows one Japanese
// line, as the editor's window does at the least. It ends as soon as the dialog is on screen.
#include "applicationidentity.h"
#include "firstexpose.h"
#include "programidentity.h"
#include "tlvwindow.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();

    QDialog window;
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    window.setWindowTitle(QStringLiteral(TALVERO_CAPTION));
    window.setWindowIcon(QIcon(QStringLiteral(":/talvero/talvero.svg")));
    window.setFixedSize(twips(4830), twips(5730));
    window.setFont(gothicFont());
    QLabel line(QStringLiteral("タルヴェロのデータを指定してください。"), &window);
    line.setGeometry(twipsRect(120, 120, 4575, 255));
    if (const QScreen *screen = window.screen()) {
        const QRect area = screen->geometry();
        window.move(area.center() - window.rect().center());
    }

    QuitWhenExposed quit(&window);
    window.show();
    return app.exec();
}
