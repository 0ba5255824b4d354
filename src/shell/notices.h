#pragma once

#include <QString>

class QWidget;

// Tells the user that a file could not be used, and why. Returns when the user has read it.
void showFileProblem(QWidget *parent, const QString &message);
