#include "faultfs.h"
#include "patience.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The test filesystem itself, driven with plain system calls on real files: each fault does
// what it says, and nothing else changes.
class tst_FaultFs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passesThrough();
    void faults_data();
    void faults();
    void droppedWritesAndThePageCache_data();
    void droppedWritesAndThePageCache();
    void actionsDuringFsync_data();
    void actionsDuringFsync();
    void stalls_data();
    void stalls();
    void unmountingAnswersStalledCalls();
    void unmountsWithAFileStillOpen();
    void unmountsWhenTheProcessDies();
};

namespace {

constexpr int BlockCount = 3;
constexpr qint64 BlockSize = 4096;

// A file of three pages, each filled with its own letter.
QByteArray original()
{
    QByteArray bytes;
    for (int block = 0; block < BlockCount; ++block)
        bytes += QByteArray(BlockSize, char('a' + block));
    return bytes;
}

// The bytes a test writes into block `block`, in the middle of its page.
constexpr qint64 EditLength = 8;
qint64 editOffset(int block)
{
    return block * BlockSize + 100;
}
QByteArray editOf(int block)
{
    return QByteArray("EDIT-") + char('0' + block) + "..";
}
QByteArray withEdits(QByteArray bytes, const QList<int> &blocks)
{
    for (int block : blocks)
        bytes.replace(editOffset(block), EditLength, editOf(block));
    return bytes;
}

QByteArray path(const QString &name)
{
    return QFile::encodeName(name);
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QByteArray readAt(int descriptor, qint64 offset, qint64 length)
{
    QByteArray bytes(length, '\0');
    const ssize_t got = ::pread(descriptor, bytes.data(), size_t(length), off_t(offset));
    bytes.resize(got < 0 ? 0 : got);
    return bytes;
}

QString errorName(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("ENOSPC");
    case EIO:
        return QStringLiteral("EIO");
    case EDQUOT:
        return QStringLiteral("EDQUOT");
    case ENOTCONN:
        return QStringLiteral("ENOTCONN");
    case ECONNABORTED:
        return QStringLiteral("ECONNABORTED");
    default:
        return QString::number(error);
    }
}

// "ok", or the name of the error a system call failed with.
QString outcome(long returned)
{
    return returned < 0 ? errorName(errno) : QStringLiteral("ok");
}

bool isMounted(const QString &mountPoint)
{
    const QList<QByteArray> mounts = readFile(QStringLiteral("/proc/self/mountinfo")).split('\n');
    return std::any_of(mounts.begin(), mounts.end(), [&](const QByteArray &line) {
        return line.split(' ').value(4) == path(mountPoint);
    });
}

// A backing directory holding game.sav, and the filesystem mounted over it.
struct Mounted
{
    QTemporaryDir backing;
    FaultFs fs;
    QString error;

    bool mount()
    {
        return backing.isValid() && writeFile(backing.filePath("game.sav"), original())
               && fs.mount(backing.path(), &error);
    }
    QString onMount(const QString &name) const { return fs.mountPoint() + u'/' + name; }
    QString onBacking(const QString &name) const { return backing.filePath(name); }
};

// The hidden entry point of the child process that dies while it has the filesystem mounted.
int mountAndDie(const char *backingDir)
{
    FaultFs fs;
    QString error;
    if (!fs.mount(QFile::decodeName(backingDir), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(fs.mountPoint()));
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 1;
}

// A system call on the mount, by name, as a program makes it; "ok" or the error's name.
// `descriptor` is game.sav, open for reading and writing.
QString callOnMount(const QString &call, const QString &mountPoint, int descriptor)
{
    const QByteArray root = path(mountPoint);
    if (call == "free space") {
        struct statvfs status;
        return outcome(::statvfs(root, &status));
    }
    if (call == "attributes of the root") {
        struct stat status;
        return outcome(::stat(root, &status));
    }
    if (call == "attributes of a file") {
        struct stat status;
        return outcome(::stat(root + "/game.sav", &status));
    }
    if (call == "list the root" || call == "list saves") {
        DIR *dir = ::opendir(call == "list saves" ? root + "/saves" : root);
        if (!dir)
            return outcome(-1);
        errno = 0;
        while (::readdir(dir)) {
        }
        const int error = errno;
        ::closedir(dir);
        errno = error;
        return outcome(error ? -1 : 0);
    }
    if (call == "write")
        return outcome(::pwrite(descriptor, "WAITED", 6, 0));
    if (call == "fsync")
        return outcome(::fsync(descriptor));
    if (call == "read") {
        char byte = 0;
        return outcome(::pread(descriptor, &byte, 1, BlockSize));
    }
    return QStringLiteral("no such call: ") + call;
}

} // namespace

Q_DECLARE_METATYPE(FaultFs::Stall)

void tst_FaultFs::initTestCase()
{
    QString whyNot;
    if (!FaultFs::available(&whyNot))
        QSKIP(qPrintable(QStringLiteral("no FUSE filesystem can be mounted here: ") + whyNot));
}

void tst_FaultFs::passesThrough()
{
    Mounted mounted;
    QVERIFY2(mounted.mount(), qPrintable(mounted.error));
    QCOMPARE(readFile(mounted.onMount("game.sav")), original());

    QVERIFY(writeFile(mounted.onMount("new.sav"), "made on the mount"));
    QCOMPARE(readFile(mounted.onBacking("new.sav")), QByteArray("made on the mount"));
    QVERIFY(QDir(mounted.fs.mountPoint()).mkpath("saves/chapter 1"));
    QVERIFY(QFile::rename(mounted.onMount("new.sav"), mounted.onMount("saves/chapter 1/b.sav")));
    QCOMPARE(QDir(mounted.onBacking("saves/chapter 1")).entryList(QDir::Files),
             QStringList{"b.sav"});

    // A change to the backing directory shows at once: nothing about names or files is cached.
    QVERIFY(writeFile(mounted.onBacking("other.sav"), "other"));
    QVERIFY(QFile::exists(mounted.onMount("other.sav")));
    QVERIFY(::rename(path(mounted.onBacking("other.sav")), path(mounted.onBacking("game.sav")))
            == 0);
    QCOMPARE(readFile(mounted.onMount("game.sav")), QByteArray("other"));
    struct stat onMount = {};
    struct stat onBacking = {};
    QCOMPARE(::stat(path(mounted.onMount("game.sav")), &onMount), 0);
    QCOMPARE(::stat(path(mounted.onBacking("game.sav")), &onBacking), 0);
    QCOMPARE(onMount.st_ino, onBacking.st_ino);
    QCOMPARE(onMount.st_size, 5);

    // Locks on open file descriptions work across handles, as on a local disk.
    const int first = ::open(path(mounted.onMount("game.sav")), O_RDWR);
    const int second = ::open(path(mounted.onMount("game.sav")), O_RDWR);
    QVERIFY(first != -1 && second != -1);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(first, F_OFD_SETLK, &lock), 0);
    QCOMPARE(::fcntl(second, F_OFD_SETLK, &lock), -1);
    QVERIFY(errno == EAGAIN || errno == EACCES);
    ::close(first);
    QCOMPARE(::fcntl(second, F_OFD_SETLK, &lock), 0);
    ::close(second);
}

void tst_FaultFs::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("always");
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QList<int>>("reached");

    // The trace: three writes, a re-read of each block through the same handle, two fsyncs,
    // the close, and the close of a second handle opened afterwards.
    const QList<int> all{0, 1, 2};
    const QStringList synced{"fsync ok", "fsync ok"};
    const QStringList closed{"close ok", "close ok"};
    const QStringList written = QStringList{"write ok", "write ok", "write ok", "reads 012"};
    QTest::newRow("no fault") << "none" << 0 << 0 << false << written + synced + closed << all;
    QTest::newRow("first write, disk full")
        << "write" << 1 << ENOSPC << false
        << QStringList{"write ENOSPC", "write ok", "write ok", "reads 12"} + synced + closed
        << QList<int>{1, 2};
    QTest::newRow("second write, I/O error")
        << "write" << 2 << EIO << false
        << QStringList{"write ok", "write EIO", "write ok", "reads 02"} + synced + closed
        << QList<int>{0, 2};
    QTest::newRow("every write, disk full")
        << "write" << 0 << ENOSPC << false
        << QStringList{"write ENOSPC", "write ENOSPC", "write ENOSPC", "reads "} + synced + closed
        << QList<int>{};
    QTest::newRow("fsync once, I/O error")
        << "fsync" << 0 << EIO << false << written + QStringList{"fsync EIO", "fsync ok"} + closed
        << all;
    QTest::newRow("fsync always, disk full")
        << "fsync" << 0 << ENOSPC << true
        << written + QStringList{"fsync ENOSPC", "fsync ENOSPC"} + closed << all;
    QTest::newRow("close once, I/O error")
        << "close" << 0 << EIO << false << written + synced + QStringList{"close EIO", "close ok"}
        << all;
    QTest::newRow("close always, quota exceeded")
        << "close" << 0 << EDQUOT << true
        << written + synced + QStringList{"close EDQUOT", "close EDQUOT"} << all;
    // The handle that wrote sees its bytes in the page cache; the disk never got them.
    QTest::newRow("writes dropped")
        << "drop" << 0 << 0 << false << written + synced + closed << QList<int>{};
}

void tst_FaultFs::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(bool, always);
    QFETCH(QStringList, trace);
    QFETCH(QList<int>, reached);

    Mounted mounted;
    QVERIFY2(mounted.mount(), qPrintable(mounted.error));
    const QByteArray game = path(mounted.onMount("game.sav"));
    const int descriptor = ::open(game, O_RDWR);
    QVERIFY(descriptor != -1);
    QCOMPARE(readAt(descriptor, 0, original().size()), original()); // fills the page cache

    if (fault == "write")
        mounted.fs.failWrite(nth, error);
    else if (fault == "fsync")
        mounted.fs.failFsync(error, always);
    else if (fault == "close")
        mounted.fs.failClose(error, always);
    else if (fault == "drop")
        mounted.fs.dropWrites(true);

    QStringList seen;
    for (int block = 0; block < BlockCount; ++block) {
        const QByteArray edit = editOf(block);
        seen << "write "
                    + outcome(::pwrite(descriptor, edit.constData(), EditLength,
                                       off_t(editOffset(block))));
    }
    QString reads = QStringLiteral("reads ");
    for (int block = 0; block < BlockCount; ++block) {
        if (readAt(descriptor, editOffset(block), EditLength) == editOf(block))
            reads += QChar(u'0' + block);
    }
    seen << reads;
    seen << "fsync " + outcome(::fsync(descriptor)) << "fsync " + outcome(::fsync(descriptor));
    seen << "close " + outcome(::close(descriptor));
    const int again = ::open(game, O_RDONLY);
    QVERIFY(again != -1);
    seen << "close " + outcome(::close(again));

    QCOMPARE(seen, trace);
    QCOMPARE(mounted.fs.writes(), BlockCount);
    const QByteArray expected = withEdits(original(), reached);
    QCOMPARE(readFile(mounted.onBacking("game.sav")), expected);
    QCOMPARE(readFile(mounted.onMount("game.sav")), expected);

    // Once cleared, the same steps pass through.
    mounted.fs.clear();
    const int fresh = ::open(game, O_RDWR);
    QVERIFY(fresh != -1);
    QCOMPARE(::pwrite(fresh, "CLEARED!", EditLength, 0), ssize_t(EditLength));
    QCOMPARE(::fsync(fresh), 0);
    QCOMPARE(::close(fresh), 0);
    QCOMPARE(readFile(mounted.onBacking("game.sav")).left(EditLength), QByteArray("CLEARED!"));
}

void tst_FaultFs::droppedWritesAndThePageCache_data()
{
    QTest::addColumn<QString>("reread");
    QTest::addColumn<bool>("showsTheDisk");

    QTest::newRow("plain re-read through the same handle") << "plain" << false;
    QTest::newRow("re-read after fsync and POSIX_FADV_DONTNEED") << "dontneed" << true;
    QTest::newRow("read through a second handle with O_DIRECT") << "direct" << true;
    QTest::newRow("read through a handle opened afterwards") << "reopened" << true;
}

// Storage that drops writes is only caught by a read that goes past the page cache.
void tst_FaultFs::droppedWritesAndThePageCache()
{
    QFETCH(QString, reread);
    QFETCH(bool, showsTheDisk);

    Mounted mounted;
    QVERIFY2(mounted.mount(), qPrintable(mounted.error));
    const QByteArray game = path(mounted.onMount("game.sav"));
    const int descriptor = ::open(game, O_RDWR);
    QVERIFY(descriptor != -1);
    QCOMPARE(readAt(descriptor, 0, original().size()), original());
    mounted.fs.dropWrites(true);
    const QByteArray edit = editOf(1);
    QCOMPARE(::pwrite(descriptor, edit.constData(), EditLength, off_t(editOffset(1))),
             ssize_t(EditLength));
    QCOMPARE(::fsync(descriptor), 0);

    QByteArray page;
    if (reread == "plain") {
        page = readAt(descriptor, BlockSize, BlockSize);
    } else if (reread == "dontneed") {
        QCOMPARE(::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED), 0);
        page = readAt(descriptor, BlockSize, BlockSize);
    } else {
        const int second = ::open(game, reread == "direct" ? O_RDONLY | O_DIRECT : O_RDONLY);
        QVERIFY2(second != -1, strerror(errno));
        // O_DIRECT asks for buffers, offsets and lengths aligned to the page.
        void *buffer = nullptr;
        QCOMPARE(::posix_memalign(&buffer, BlockSize, BlockSize), 0);
        const ssize_t got = ::pread(second, buffer, BlockSize, BlockSize);
        page = QByteArray(static_cast<const char *>(buffer), got < 0 ? 0 : int(got));
        std::free(buffer);
        ::close(second);
    }
    ::close(descriptor);

    const QByteArray onDisk = original().mid(BlockSize, BlockSize);
    QCOMPARE(page == onDisk, showsTheDisk);
    QCOMPARE(page, showsTheDisk ? onDisk : withEdits(original(), {1}).mid(BlockSize, BlockSize));
    QCOMPARE(readFile(mounted.onBacking("game.sav")), original());
}

void tst_FaultFs::actionsDuringFsync_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("backingAfter");  // what the name holds afterwards
    QTest::addColumn<QByteArray>("throughHandle"); // what the writer's handle reads past the cache
    QTest::addColumn<bool>("sameFile");            // the name still names the file written

    const QByteArray written = withEdits(original(), {1});
    const QByteArray otherSave = QByteArray(original().size(), 'o');
    const QByteArray longerSave = QByteArray(original().size() + 1000, 'L');
    QTest::newRow("another file renamed over it") << "rename" << otherSave << written << false;
    QTest::newRow("a new save of the same length written into it")
        << "write" << otherSave << otherSave << true;
    QTest::newRow("a longer save written into it") << "write" << longerSave << longerSave << true;
    QTest::newRow("cut short") << "truncate" << written.left(100) << written.left(100) << true;
}

void tst_FaultFs::actionsDuringFsync()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, backingAfter);
    QFETCH(QByteArray, throughHandle);
    QFETCH(bool, sameFile);

    Mounted mounted;
    QVERIFY2(mounted.mount(), qPrintable(mounted.error));
    FaultFs::FsyncAction act;
    if (action == "rename") {
        QVERIFY(writeFile(mounted.onBacking("other.tmp"), backingAfter));
        act = FaultFs::renameOver(mounted.onBacking("other.tmp"));
    } else if (action == "write") {
        act = FaultFs::writeInto(backingAfter);
    } else {
        act = FaultFs::truncateTo(backingAfter.size());
    }
    std::atomic<int> runs = 0;
    QString actedOn;
    mounted.fs.onFsync([&](const QString &backingPath) {
        ++runs;
        actedOn = backingPath;
        act(backingPath);
    });

    const QByteArray game = path(mounted.onMount("game.sav"));
    const int descriptor = ::open(game, O_RDWR);
    QVERIFY(descriptor != -1);
    QCOMPARE(readAt(descriptor, 0, original().size()), original());
    const QByteArray edit = editOf(1);
    QCOMPARE(::pwrite(descriptor, edit.constData(), EditLength, off_t(editOffset(1))),
             ssize_t(EditLength));
    QCOMPARE(::fsync(descriptor), 0);
    QCOMPARE(::fsync(descriptor), 0);
    QCOMPARE(runs.load(), 1);
    QCOMPARE(actedOn, QDir(mounted.backing.path()).canonicalPath() + "/game.sav");

    struct stat handle = {};
    struct stat name = {};
    QCOMPARE(::fstat(descriptor, &handle), 0);
    QCOMPARE(::stat(game, &name), 0);
    QCOMPARE(handle.st_dev == name.st_dev && handle.st_ino == name.st_ino, sameFile);
    QCOMPARE(qint64(handle.st_size), qint64(throughHandle.size()));
    QCOMPARE(::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED), 0);
    QCOMPARE(readAt(descriptor, 0, throughHandle.size() + 1), throughHandle);
    QCOMPARE(::close(descriptor), 0);
    QCOMPARE(readFile(mounted.onBacking("game.sav")), backingAfter);
    QCOMPARE(readFile(mounted.onMount("game.sav")), backingAfter);
}

void tst_FaultFs::stalls_data()
{
    QTest::addColumn<FaultFs::Stall>("stall");
    QTest::addColumn<QString>("waits");    // a call that waits until the test releases it
    QTest::addColumn<QString>("answered"); // one answered meanwhile; none when nothing is
    using Stall = FaultFs::Stall;
    QTest::newRow("free space") << Stall::FreeSpace << "free space"
                                << "attributes of a file";
    QTest::newRow("the root's attributes") << Stall::Root << "attributes of the root"
                                           << "";
    QTest::newRow("the root's free space") << Stall::Root << "free space"
                                           << "";
    QTest::newRow("a name in the root") << Stall::Root << "attributes of a file"
                                        << "";
    QTest::newRow("the root's listing") << Stall::Root << "list the root"
                                        << "";
    QTest::newRow("one folder's listing") << Stall::Listing << "list saves"
                                          << "list the root";
    QTest::newRow("write") << Stall::Write << "write"
                           << "read";
    QTest::newRow("fsync") << Stall::Fsync << "fsync"
                           << "read";
}

// The call waits, other calls are answered, and once released the call completes as if the
// filesystem had answered at once.
void tst_FaultFs::stalls()
{
    QFETCH(FaultFs::Stall, stall);
    QFETCH(QString, waits);
    QFETCH(QString, answered);
    Mounted mounted;
    QVERIFY2(mounted.mount(), qPrintable(mounted.error));
    QVERIFY(QDir(mounted.backing.path()).mkdir("saves"));
    QVERIFY(writeFile(mounted.onBacking("saves/a.sav"), "a"));
    const QString mountPoint = mounted.fs.mountPoint();
    const int descriptor = ::open(path(mounted.onMount("game.sav")), O_RDWR);
    QVERIFY(descriptor != -1);

    mounted.fs.stall(stall, QStringLiteral("saves"));
    auto waiting = std::async(std::launch::async,
                              [&] { return callOnMount(waits, mountPoint, descriptor); });
    TRY_VERIFY(mounted.fs.held() > 0);
    QCOMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    if (!answered.isEmpty())
        QCOMPARE(callOnMount(answered, mountPoint, descriptor), QStringLiteral("ok"));
    QCOMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    mounted.fs.release();
    QCOMPARE(waiting.get(), QStringLiteral("ok"));
    QCOMPARE(mounted.fs.held(), 0);
    // Released, it holds nothing more.
    QCOMPARE(callOnMount(waits, mountPoint, descriptor), QStringLiteral("ok"));
    QCOMPARE(::close(descriptor), 0);
    if (waits == "write")
        QVERIFY(readFile(mounted.onBacking("game.sav")).startsWith("WAITED"));
}

void tst_FaultFs::unmountingAnswersStalledCalls()
{
    std::future<QString> waiting;
    {
        Mounted mounted;
        QVERIFY2(mounted.mount(), qPrintable(mounted.error));
        mounted.fs.stall(FaultFs::Stall::Root);
        waiting = std::async(std::launch::async, [mountPoint = mounted.fs.mountPoint()] {
            return callOnMount("attributes of the root", mountPoint, -1);
        });
        TRY_VERIFY(mounted.fs.held() > 0);
    }
    QCOMPARE(waiting.wait_for(std::chrono::milliseconds(PatienceMs)), std::future_status::ready);
    QCOMPARE(waiting.get(), QStringLiteral("ok"));
}

// The unmount returns while a file on the mount is still open (were it to wait for the file, it
// would wait for ever, as the file is closed only after it), and the file then reports that the
// filesystem is gone: ENOTCONN, or ECONNABORTED, which Linux gives instead now and then on a
// loaded machine.
void tst_FaultFs::unmountsWithAFileStillOpen()
{
    int descriptor = -1;
    QString mountPoint;
    {
        Mounted mounted;
        QVERIFY2(mounted.mount(), qPrintable(mounted.error));
        mountPoint = mounted.fs.mountPoint();
        QVERIFY(isMounted(mountPoint));
        descriptor = ::open(path(mounted.onMount("game.sav")), O_RDWR);
        QVERIFY(descriptor != -1);
    }
    QVERIFY(!isMounted(mountPoint));
    char byte = 0;
    QCOMPARE(::pread(descriptor, &byte, 1, 0), ssize_t(-1));
    const QString error = errorName(errno);
    QVERIFY2(error == "ENOTCONN" || error == "ECONNABORTED", qPrintable(error));
    ::close(descriptor);
}

void tst_FaultFs::unmountsWhenTheProcessDies()
{
    QTemporaryDir backing;
    QVERIFY(backing.isValid());
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--mount-and-die", backing.path()});
    // Waits on the child and then on fusermount3, which unmounts once it sees the child gone; the
    // limits only keep a broken helper from hanging the test, however loaded the machine.
    QVERIFY(child.waitForFinished(PatienceMs));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString mountPoint = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    QVERIFY2(!mountPoint.isEmpty(), child.readAllStandardError().constData());
    TRY_VERIFY(!isMounted(mountPoint));
    QVERIFY(QDir().rmdir(mountPoint));
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--mount-and-die") == 0)
        return mountAndDie(argv[2]);
    QCoreApplication application(argc, argv);
    tst_FaultFs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faultfs.moc"
