// Writes the synthetic sample saves into the directory given on the command line.
#include "samplesaves.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: talvero-samples DIRECTORY\n";
        return 2;
    }
    QString error;
    if (!SampleSaves::writeSampleSet(arguments.at(1), &error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    return 0;
}
