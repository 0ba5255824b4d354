// Starts as the editor does and ends as soon as its first window is on screen.
#include "applicationidentity.h"
#include "firstexpose.h"
#include "mediumcall.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();

    TLV_M module;
    TLV01 window(module);
    QuitWhenExposed quit(&window);
    window.show();
    return MediumCall::finishProcess(app.exec()); // as the program ends
}
