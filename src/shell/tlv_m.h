#pragma once

#include "editstate.h"
#include "savefile.h"

#include <functional>

// The one store that every window shares for the whole run of the program.
struct TLV_M
{
    EditState state;

    // The open save as last read or written, so that a save never overwrites what it did not load.
    SaveImage loadedFile;

    // Working values of single windows: the commander window's running count and the stock-ship
    // window's page.
    qint16 CommanderCount = 0;
    qint16 ShipPage = 0;

    // Ends the program at once, closing every window. Tests put a recorder in its place.
    std::function<void()> endProgram;
};
