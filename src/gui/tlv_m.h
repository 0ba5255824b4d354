#pragma once

#include "editstate.h"
#include "savefile.h"

#include <QCoreApplication>

#include <functional>

// The one store that every window shares for the whole run of the program.
struct TLV_M
{
    EditState state;

    // The open save as last read or written, so that a save never overwrites what it did not load,
    // and what a failed save may have left in it.
    SaveImage loadedFile;

    // Working values of single windows: the commander window's running count and the stock-ship
    // window's page.
    qint16 CommanderCount = 0;
    qint16 ShipPage = 0;

    // Ends the program at once: every event loop, the nested ones of modal windows included,
    // returns, and the windows close with them. Tests put a recorder in its place.
    std::function<void()> endProgram = [] { QCoreApplication::exit(0); };
};
