#pragma once

#include <QString>

class QWidget;

// Tells the user that a file could not be used, and why. Returns when the user has read it.
void showFileProblem(QWidget *parent, const QString &message);

// Tells the user that a drive or a directory could not be listed; the lists stay as they were.
void showListProblem(QWidget *parent, const QString &message);
