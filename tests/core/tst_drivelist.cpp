// The drive list's entries without a window: the mount points, the prefixes' drives as batches
// of the finder change them (only the rows that changed, a run at a time), the drive that holds a
// path, the folder last shown on each drive, and a list held still.
#include "drivelist.h"
#include "testmain.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

using Drives = QList<SavePlaces::Drive>;

// A prefix's drive, its name the game's.
SavePlaces::Drive drive(const QString &game)
{
    return {QStringLiteral("/home/p/%1/drive_c").arg(game), game + QStringLiteral(" — C: (Steam)")};
}

Drives drives(const QStringList &games)
{
    Drives made;
    for (const QString &game : games)
        made.append(drive(game));
    return made;
}

QStringList shown(const DriveList &list)
{
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts.append(list.index(row).data().toString());
    return texts;
}

const QList<FileBrowsing::Volume> Volumes{{QStringLiteral("/"), {}},
                                          {QStringLiteral("/media/disk"), {}}};

} // namespace

class tst_DriveList : public QObject
{
    Q_OBJECT

private slots:
    void batchesChangeOnlyWhatChanged_data();
    void batchesChangeOnlyWhatChanged();
    void holdsThePathsDrive();
    void heldListMovesNothing();
};

// Each row: the drives listed before, the batch, and how many runs of rows the batch inserts and
// removes; the list then shows the mount points and the batch, in its order.
void tst_DriveList::batchesChangeOnlyWhatChanged_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<int>("insertions");
    QTest::addColumn<int>("removals");
    QTest::newRow("the first batch") << QStringList{} << QStringList{"a", "b", "c"} << 1 << 0;
    QTest::newRow("the same again") << QStringList{"a", "b"} << QStringList{"a", "b"} << 0 << 0;
    QTest::newRow("new ones among the listed")
        << QStringList{"b", "d"} << QStringList{"a", "b", "c", "d", "e"} << 3 << 0;
    QTest::newRow("a run in one place")
        << QStringList{"a", "z"} << QStringList{"a", "m", "n", "o", "z"} << 1 << 0;
    QTest::newRow("one gone") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 0 << 1;
    QTest::newRow("every one gone") << QStringList{"a", "b"} << QStringList{} << 0 << 1;
    // A drive named anew (a Steam game's number becoming its name) moves to where its name stands.
    QTest::newRow("named anew") << QStringList{"2000100", "b", "c"} << QStringList{"b", "c", "d"}
                                << 1 << 1;
}

void tst_DriveList::batchesChangeOnlyWhatChanged()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, batch);
    QFETCH(int, insertions);
    QFETCH(int, removals);
    DriveList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setVolumes(Volumes);
    list.setPrefixDrives(drives(before));
    // "named anew": the same prefix as "2000100", now named "d".
    Drives next = drives(batch);
    if (QTest::currentDataTag() == QByteArrayLiteral("named anew"))
        next.last().root = drive(QStringLiteral("2000100")).root;

    QSignalSpy inserted(&list, &DriveList::rowsInserted);
    QSignalSpy removed(&list, &DriveList::rowsRemoved);
    QSignalSpy reset(&list, &DriveList::modelReset);
    list.setPrefixDrives(next);
    QCOMPARE(inserted.size(), insertions);
    QCOMPARE(removed.size(), removals);
    QCOMPARE(reset.size(), 0);
    QStringList expected{QDir::toNativeSeparators(QStringLiteral("/")),
                         QDir::toNativeSeparators(QStringLiteral("/media/disk"))};
    for (const SavePlaces::Drive &one : std::as_const(next))
        expected.append(one.name);
    QCOMPARE(shown(list), expected);
    for (int row = 0; row < list.rowCount(); ++row)
        QCOMPARE(list.rowOf(list.rootAt(row)), row);
}

// The drive that holds a path is the listed one nearest to it; a place that no listed drive holds
// gets a drive of its own, first in the list; each drive opens at the folder last shown on it.
void tst_DriveList::holdsThePathsDrive()
{
    DriveList list;
    list.setVolumes(Volumes);
    list.setPrefixDrives({drive(QStringLiteral("game"))});
    const QString prefixRoot = drive(QStringLiteral("game")).root;
    const QString inPrefix = prefixRoot + QStringLiteral("/users/steamuser");
    QCOMPARE(list.rootHolding(QStringLiteral("/media/disk/saves")), QStringLiteral("/media/disk"));
    QCOMPARE(list.rootHolding(inPrefix), prefixRoot);
    QVERIFY(list.isPrefixDrive(prefixRoot));
    QVERIFY(!list.isPrefixDrive(QStringLiteral("/")));

    QCOMPARE(list.folderToShow(prefixRoot), prefixRoot);
    list.setShown(inPrefix);
    QCOMPARE(list.folderToShow(prefixRoot), inPrefix);
    QCOMPARE(list.folderToShow(QStringLiteral("/")), QStringLiteral("/"));

    QCOMPARE(list.addDriveHolding(inPrefix), prefixRoot);
    QCOMPARE(list.rowCount(), 3);
    // A place that no listed drive holds (a network share; on Linux, a folder outside the mount
    // points listed) brings the drive of its root, first in the list.
    DriveList share;
    share.setVolumes({{QStringLiteral("/media/disk"), {}}});
    const QString root = FileBrowsing::rootOfPath(QStringLiteral("//server/share/saves"));
    QCOMPARE(share.addDriveHolding(QStringLiteral("//server/share/saves")), root);
    QCOMPARE(shown(share), (QStringList{QDir::toNativeSeparators(root),
                                        QDir::toNativeSeparators(QStringLiteral("/media/disk"))}));

    list.setLabel(QStringLiteral("/media/disk"), QStringLiteral("ゲーム"));
    QCOMPARE(list.index(1).data().toString(),
             QDir::toNativeSeparators(QStringLiteral("/media/disk")) + QStringLiteral(" [ゲーム]"));
}

// While held, as while its drop-down list is open, no row moves; the last batch that came
// meanwhile is applied once it is let go.
void tst_DriveList::heldListMovesNothing()
{
    DriveList list;
    list.setVolumes(Volumes);
    list.setPrefixDrives(drives({QStringLiteral("b")}));
    QSignalSpy inserted(&list, &DriveList::rowsInserted);
    list.hold();
    list.setPrefixDrives(drives({QStringLiteral("a"), QStringLiteral("b")}));
    list.setPrefixDrives(drives({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(list.prefixDriveCount(), 1);
    list.letGo();
    QCOMPARE(list.prefixDriveCount(), 3);
    QCOMPARE(inserted.size(), 2);
}

TALVERO_GUILESS_TEST_MAIN(tst_DriveList)
#include "tst_drivelist.moc"
