#pragma once

// Gives the running program its name, version, desktop entry and icon, as the desktop and its
// "About" data show them.
void setApplicationIdentity();
