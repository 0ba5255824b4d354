#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// The messages show their text as it is, never as markup, in a window titled with what they are
// about.

// Tells the user that a file could not be used, and why ("ファイルエラー"). Returns when the user
// has read it.
void showFileProblem(QWidget *parent, const QString &message);

// Tells the user that a drive or a directory could not be listed, or does not answer
// ("フォルダーエラー"); the lists stay as they were. The message comes with an answer that the
// user did not wait for: it never takes the input of the other windows, and waits to be shown
// while the program waits on a file (see InputPause::showOnceInputReturns()). Returns the box,
// which deletes itself once closed, so that the window can close it when it is no longer true.
QMessageBox *showListProblem(QWidget *parent, const QString &message);
