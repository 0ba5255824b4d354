// Renders every window of the editor, with a sample save loaded, into PNG files.
#include "samplesaves.h"
#include "tlv01.h"
#include "tlv02.h"
#include "tlv03.h"
#include "tlv04.h"
#include "tlv05.h"
#include "tlv06.h"
#include "tlv07.h"
#include "tlv08.h"
#include "tlv_m.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QListWidget>
#include <QTextStream>

namespace {

bool saveShot(QWidget &window, const QDir &output, const QString &name)
{
    window.show();
    QApplication::processEvents();
    const bool saved = window.grab().save(output.filePath(name + QStringLiteral(".png")));
    window.hide();
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: talvero-screenshots OUTPUT_DIRECTORY\n";
        return 2;
    }
    const QDir output(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    // A folder of a fixed name, so that the pictures come out the same on every run.
    QDir samples(QDir::temp().filePath(QStringLiteral("talvero-screenshots/セーブデータ")));
    samples.removeRecursively();
    QString error;
    if (!output.mkpath(QStringLiteral("."))
        || !SampleSaves::writeSampleSet(samples.path(), &error)) {
        QTextStream(stderr) << "cannot prepare: " << error << '\n';
        return 1;
    }
    QDir::setCurrent(samples.path());

    TLV_M module;
    module.endProgram = [] {};
    module.state.SaveFilePath = samples.filePath(QStringLiteral("chapter2.sav"));

    TLV01 selection(module);
    // The lists fill as the folder is listed, off the interface thread.
    const QDeadlineTimer listed(10000);
    while (selection.isListing() && !listed.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // As the user sees it once a save is selected: its path, the question and the OK button.
    if (auto *files = selection.findChild<QListWidget *>(QStringLiteral("File1")))
        files->setCurrentRow(2);
    TLV02 menu(module, &selection);
    TLV03 commanders(module, &menu);
    TLV04 funds(module, &menu);
    TLV05 ships(module, &menu);
    TLV06 technology(module, &menu);
    TLV07 notSave(&selection);
    TLV08 saved(&menu);

    bool ok = true;
    ok &= saveShot(selection, output, QStringLiteral("TLV01"));
    ok &= saveShot(menu, output, QStringLiteral("TLV02"));
    ok &= saveShot(commanders, output, QStringLiteral("TLV03"));
    ok &= saveShot(funds, output, QStringLiteral("TLV04"));
    ok &= saveShot(ships, output, QStringLiteral("TLV05"));
    ok &= saveShot(technology, output, QStringLiteral("TLV06"));
    ok &= saveShot(notSave, output, QStringLiteral("TLV07"));
    ok &= saveShot(saved, output, QStringLiteral("TLV08"));
    return ok ? 0 : 1;
}
