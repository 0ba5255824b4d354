// Starts as the editor does and ends as soon as its first window is on screen; with --until-listed,
// once the window has drawn its folder list filled with the folder it was started in.
#include "applicationidentity.h"
#include "firstexpose.h"
#include "mediumcall.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QListWidget>

#include <cstring>
#include <optional>

int main(int argc, char *argv[])
{
    const bool untilListed = argc > 1 && std::strcmp(argv[1], "--until-listed") == 0;
    QApplication app(argc, argv);
    setApplicationIdentity();

    TLV_M module;
    TLV01 window(module);
    std::optional<QuitWhenExposed> quitWhenExposed;
    std::optional<QuitWhenListed> quitWhenListed;
    if (untilListed)
        quitWhenListed.emplace(window.findChild<QListWidget *>(QStringLiteral("Dir1")));
    else
        quitWhenExposed.emplace(&window);
    window.show();
    return MediumCall::finishProcess(app.exec()); // as the program ends
}
