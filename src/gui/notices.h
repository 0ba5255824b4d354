#pragma once

#include <QString>

class QWidget;

// The messages show their text as it is, never as markup, in a window titled with what they are
// about.

// Tells the user that a file could not be used, and why ("ファイルエラー"). Returns when the user
// has read it.
void showFileProblem(QWidget *parent, const QString &message);

// Tells the user that a drive or a directory could not be listed ("フォルダーエラー"); the
// lists stay as they were. The message box takes the object name, if given, so that the window
// can find it and close it once it is no longer true.
void showListProblem(QWidget *parent, const QString &message, const QString &objectName = {});
