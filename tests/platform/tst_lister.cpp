#include "filebrowsing.h"
#include "patience.h"
#include "platformfile.h"
#include "savefixtures.h"
#include "testmain.h"
#include "watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <windows.h>

#include <tlhelp32.h>

using namespace Fixtures;

// Under Wine, where the program lists every folder through its folder lister, beside it: each
// name exactly as Wine gives it, a lister that ends in the middle of a listing, listers that serve
// listing after listing, side by side, and hold no handle of the program but their own.
//
// Two things come from outside. TALVERO_ODD_NAMES names a Linux folder whose names no Windows
// program can make (CTest makes it before the test); TALVERO_DEAD_DRIVE names a drive whose
// listing never answers until the file TALVERO_DEAD_DRIVE_RELEASE is made (support/dead-drive.sh).
// Without them, the tests that need them skip.
class tst_Lister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsNoHandleOfTheProgramButItsOwn();
    void givesEveryNameExactly();
    void servesListingAfterListing();
    void listingsSideBySideEachGetTheirOwnFolder();
    void anIdleListerThatEndedIsReplaced();
    void aListerEndedWhileTheFolderHangsIsAFolderThatDoesNotAnswer();
    void listersEndWithTheProgramThoughOneHangs();
};

namespace {

// The folder listers this process started that still run.
QList<DWORD> runningListers()
{
    QList<DWORD> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId()
            && _wcsicmp(entry.szExeFile, L"talvero-list-folder.exe") == 0)
            found.append(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

// Ends every lister of this process, as the user could from the task manager, and waits until
// each has ended.
void endListers()
{
    for (DWORD id : runningListers()) {
        const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!process)
            continue;
        TerminateProcess(process, 9);
        WaitForSingleObject(process, DWORD(PatienceMs));
        CloseHandle(process);
    }
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QStringList saveNames(const FileBrowsing::Listing &listing)
{
    QStringList names;
    for (const FileBrowsing::ListedSave &save : listing.saves)
        names << save.name;
    return sorted(names);
}

QStringList folderNames(const FileBrowsing::Listing &listing)
{
    QStringList names;
    for (const FileBrowsing::DirectoryEntry &entry : listing.entries) {
        if (!entry.open)
            names << entry.label;
    }
    return sorted(names);
}

// A folder holding the saves and folders named, each name marked with `mark`.
bool makeFolder(const QString &path, const QString &mark)
{
    return QDir().mkpath(path + QStringLiteral("/folder ") + mark)
           && writeFile(path + QStringLiteral("/save ") + mark + QStringLiteral(".sav"), "x")
           && writeFile(path + QStringLiteral("/other ") + mark + QStringLiteral(".sav"), "x");
}

} // namespace

void tst_Lister::initTestCase()
{
    QVERIFY(PlatformFile::directoryReadsWaitForEachOther()); // the lister serves under Wine alone
    const QString lister = QCoreApplication::applicationDirPath() + u'/'
                           + QLatin1String(PlatformFile::ListerProgram);
    QVERIFY2(QFileInfo::exists(lister), qPrintable(lister + " is not beside the test"));
}

// A lister started while the program holds an inheritable handle of its own inherits none of it:
// once the program closes its end of a pipe, the other end says at once that it is broken, though
// the lister lives on. (With every inheritable handle handed down, a lister would keep the pipe
// open, as one lister once kept another's.)
void tst_Lister::holdsNoHandleOfTheProgramButItsOwn()
{
    endListers();
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    QVERIFY(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    const auto closeRead = qScopeGuard([readEnd] { CloseHandle(readEnd); });

    QTemporaryDir folder;
    QVERIFY(makeFolder(folder.path(), "a"));
    const FileBrowsing::Listing listing = FileBrowsing::listDirectory(folder.path());
    QCOMPARE(saveNames(listing), QStringList({"other a.sav", "save a.sav"}));
    QCOMPARE(runningListers().size(), 1);

    CloseHandle(writeEnd);
    DWORD available = 0;
    QVERIFY2(!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr),
             "a lister holds the program's pipe open");
    QCOMPARE(GetLastError(), DWORD(ERROR_BROKEN_PIPE));
}

// Names that no Windows program can make but that Wine lists from Linux, line feeds in them, come
// as they are: a save and a folder, never cut in two at the line feed.
void tst_Lister::givesEveryNameExactly()
{
    const QString linuxFolder = qEnvironmentVariable("TALVERO_ODD_NAMES");
    if (linuxFolder.isEmpty())
        QSKIP("no folder of odd names was given: CTest makes one under Wine");
    const QString folder = QStringLiteral("Z:") + QDir::toNativeSeparators(linuxFolder);
    const FileBrowsing::Listing listing = FileBrowsing::listDirectory(folder);
    QVERIFY2(listing.reason.isEmpty(), qPrintable(listing.reason));
    QCOMPARE(saveNames(listing), QStringList({"cr\r\nlf.sav", "line\nfeed.sav", "plain.sav"}));
    QCOMPARE(folderNames(listing), QStringList({"new\nline"}));
}

// One lister lists folder after folder: no process is started for a listing while one waits.
void tst_Lister::servesListingAfterListing()
{
    QTemporaryDir root;
    FileBrowsing::listDirectory(root.path());
    const QList<DWORD> listers = runningListers();
    QCOMPARE(listers.size(), 1);
    for (int i = 0; i < 10; ++i) {
        const QString mark = QString::number(i);
        const QString folder = root.filePath(mark);
        QVERIFY(makeFolder(folder, mark));
        const FileBrowsing::Listing listing = FileBrowsing::listDirectory(folder);
        QCOMPARE(saveNames(listing),
                 QStringList({"other " + mark + ".sav", "save " + mark + ".sav"}));
        QCOMPARE(folderNames(listing), QStringList({"folder " + mark}));
    }
    QCOMPARE(runningListers(), listers);
}

// Listings on several threads at once (as the window's calls run) each get their own folder.
void tst_Lister::listingsSideBySideEachGetTheirOwnFolder()
{
    constexpr int Threads = 4;
    constexpr int Rounds = 15;
    QTemporaryDir root;
    for (int t = 0; t < Threads; ++t)
        QVERIFY(makeFolder(root.filePath(QString::number(t)), QString::number(t)));
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            const QString mark = QString::number(t);
            const QStringList expected = {"other " + mark + ".sav", "save " + mark + ".sav"};
            for (int round = 0; round < Rounds; ++round) {
                const FileBrowsing::Listing listing
                    = FileBrowsing::listDirectory(root.filePath(mark));
                if (saveNames(listing) != expected
                    || folderNames(listing) != QStringList({"folder " + mark}))
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
    QVERIFY(runningListers().size() <= Threads);
}

// A lister ended from outside while it waited is not asked again: another lists the folder.
void tst_Lister::anIdleListerThatEndedIsReplaced()
{
    QTemporaryDir folder;
    QVERIFY(makeFolder(folder.path(), "b"));
    QCOMPARE(saveNames(FileBrowsing::listDirectory(folder.path())),
             QStringList({"other b.sav", "save b.sav"}));
    endListers();
    QVERIFY(runningListers().isEmpty());
    const FileBrowsing::Listing listing = FileBrowsing::listDirectory(folder.path());
    QVERIFY2(listing.reason.isEmpty(), qPrintable(listing.reason));
    QCOMPARE(saveNames(listing), QStringList({"other b.sav", "save b.sav"}));
}

// A lister ended while it waits on a drive that does not answer ends the listing at once, which
// says that the folder does not answer; the program never reads that folder itself, where the read
// would hang and keep every other waiting.
void tst_Lister::aListerEndedWhileTheFolderHangsIsAFolderThatDoesNotAnswer()
{
    const QString drive = qEnvironmentVariable("TALVERO_DEAD_DRIVE");
    const QString releaseFile = qEnvironmentVariable("TALVERO_DEAD_DRIVE_RELEASE");
    if (drive.isEmpty() || releaseFile.isEmpty())
        QSKIP("no drive that does not answer was given: scripts/windows gives one under Wine");
    const QString root = drive.left(2).toUpper() + u'/';
    const Watchdog watchdog([releaseFile] { writeFile(releaseFile, "released by the watchdog"); },
                            std::chrono::minutes(1));

    FileBrowsing::Listing listing;
    std::atomic<bool> listed = false;
    std::thread listingThread([&] {
        listing = FileBrowsing::listDirectory(root);
        listed = true;
    });
    // Whichever lister takes the folder, it is ended, until the listing comes back.
    const bool ended = QTest::qWaitFor(
        [&] {
            endListers();
            return listed.load();
        },
        PatienceMs);
    if (!ended)
        writeFile(releaseFile, "released by the test");
    listingThread.join();
    QVERIFY(ended);
    QVERIFY2(!watchdog.fired(), "the listing waited for the drive");
    QVERIFY(!QFileInfo::exists(releaseFile)); // it came back while the drive still hangs
    QCOMPARE(listing.reason,
             QStringLiteral("フォルダー %1 が応答しません。").arg(QDir::toNativeSeparators(root)));
    QVERIFY(listing.entries.isEmpty());
    QVERIFY(listing.saves.isEmpty());
}

// A program that ends while its lister waits on a drive that does not answer ends at once, and the
// lister with it, though it never reads that its input ended.
void tst_Lister::listersEndWithTheProgramThoughOneHangs()
{
    const QString drive = qEnvironmentVariable("TALVERO_DEAD_DRIVE");
    const QString releaseFile = qEnvironmentVariable("TALVERO_DEAD_DRIVE_RELEASE");
    if (drive.isEmpty() || releaseFile.isEmpty())
        QSKIP("no drive that does not answer was given: scripts/windows gives one under Wine");
    QProcess program;
    program.start(QCoreApplication::applicationDirPath()
                      + QStringLiteral("/talvero_lists_and_ends.exe"),
                  {drive.left(2) + u'\\'});
    QVERIFY2(program.waitForFinished(PatienceMs), "the program did not end");
    QCOMPARE(program.exitCode(), 0);
    const QByteArray said = program.readAllStandardOutput().trimmed();
    const DWORD lister = said.toULong();
    QVERIFY2(lister != 0, said.constData());
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, lister);
    if (process) { // else it has ended already
        const DWORD waited = WaitForSingleObject(process, DWORD(PatienceMs));
        CloseHandle(process);
        QVERIFY2(waited == WAIT_OBJECT_0, "the lister outlived the program");
    }
    QVERIFY(!QFileInfo::exists(releaseFile)); // it ended while the drive still hangs
}

TALVERO_GUILESS_TEST_MAIN(tst_Lister)
#include "tst_lister.moc"
