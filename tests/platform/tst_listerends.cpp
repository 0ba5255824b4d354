#include "filebrowsing.h"
#include "savefixtures.h"
#include "testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixtures;

// A folder lister that ends, or says what no lister says, before it has said how the read of a
// folder ended: the listing says that the folder does not answer, and the program does not read
// the folder itself. The lister beside this test is a stand-in (listerstandin/main.cpp) that goes
// wrong as the folder's name asks; under Wine the program lists every folder through it.
class tst_ListerEnds : public QObject
{
    Q_OBJECT

private slots:
    void aListingCutShortIsAFolderThatDoesNotAnswer_data();
    void aListingCutShortIsAFolderThatDoesNotAnswer();
};

void tst_ListerEnds::aListingCutShortIsAFolderThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("behaviour");
    for (const char *behaviour : {"ends at once", "ends in the middle of a record",
                                  "ends after some names", "answers in lines"})
        QTest::newRow(behaviour) << QString::fromLatin1(behaviour);
}

void tst_ListerEnds::aListingCutShortIsAFolderThatDoesNotAnswer()
{
    QFETCH(QString, behaviour);
    // The folder exists and holds a save: read by the program itself, it would be listed.
    QTemporaryDir root;
    const QString folder = root.filePath(behaviour);
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/SAVE")));
    QVERIFY(writeFile(folder + QStringLiteral("/real.sav"), "x"));

    const FileBrowsing::Listing listing = FileBrowsing::listDirectory(folder);
    QCOMPARE(listing.reason, QStringLiteral("フォルダー %1 が応答しません。")
                                 .arg(QDir::toNativeSeparators(QDir::cleanPath(folder))));
    QVERIFY(listing.entries.isEmpty());
    QVERIFY(listing.saves.isEmpty());
}

TALVERO_GUILESS_TEST_MAIN(tst_ListerEnds)
#include "tst_listerends.moc"
