#pragma once

// Qt tells screen readers on Linux the current entry of a drop-down list as its name, whatever
// name the program gave it: a screen reader says "/ combo box" for the drive list. Once called,
// every drop-down list that has been given a name is announced by that name, with its current
// entry as its value, as on Windows; one without a name is known by its entry, as before. A list
// that cannot be typed over also offers its entry as its text and keeps it marked in its popup
// list, so that a screen reader reads it without opening the popup, and speaks each entry the
// user moves to.
void announceDropDownListsByName();
