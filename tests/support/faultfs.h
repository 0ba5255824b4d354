#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// A filesystem that misbehaves on command: a FUSE mount in a temporary directory that passes
// every operation through to a real backing directory, except where a test asks for a fault.
//
// One thread of the test process serves it. That thread never touches the mount, so the test may
// do any I/O on it; an action given to onFsync() runs on that thread and must work on the backing
// path it receives, never on the mount. The mount goes when the object is destroyed (files still
// open on it report ENOTCONN or ECONNABORTED from then on), and fusermount3 removes it if the
// process dies first.
// Ending the serving thread uses SIGUSR2, with a handler that does nothing.
//
// It behaves like a local disk where a save can tell: each backing file is one file to the
// kernel, so after another file is renamed over a name, the name and a handle opened before
// show different file numbers; names and attributes are never cached, so any change made in the
// backing directory shows at once. Unlike a local disk, opening a file drops its cached pages.
//
// The kernel sends each write(2) of up to 128 KiB as one write request, so "the Nth write" is
// the Nth write(2) on the mount since failWrite(). close(2) reports the error of the flush it
// sends. Where writes are dropped, a re-read through the handle that wrote shows the written
// bytes from the page cache; posix_fadvise(POSIX_FADV_DONTNEED) after fsync, or a handle opened
// with O_DIRECT, reads what the backing file holds.
class FaultFs
{
public:
    using FsyncAction = std::function<void(const QString &backingPath)>;

    FaultFs();
    ~FaultFs();
    FaultFs(const FaultFs &) = delete;
    FaultFs &operator=(const FaultFs &) = delete;

    // True when a FUSE filesystem can be mounted here; otherwise says why in one line.
    static bool available(QString *whyNot = nullptr);

    // Mounts a fresh temporary directory that shows `backingDir`.
    bool mount(const QString &backingDir, QString *error = nullptr);
    void unmount();
    QString mountPoint() const;
    QString backingDir() const;

    // Fails the nth write request from now (1 = the next), or every write when nth is 0, with
    // `error` (ENOSPC, EIO, ...). Nothing of a failed write reaches the backing file, unless it
    // is Applied: then it does, and only its answer is an error, as on a share that applied the
    // write and lost the reply.
    enum class Applied { No, Yes };
    void failWrite(int nth, int error, Applied applied = Applied::No);
    // As a share that goes away once a file is opened for writing: from that open on, every
    // request for a regular file's attributes (stat, fstat) and every read fails with `error`.
    void goAwayOnceOpenedForWriting(int error);
    // Fails the next fsync, or every fsync, with `error`; the data is not synced either.
    void failFsync(int error, bool always = false);
    // Fails the next close (the flush it sends), or every close, with `error`. The file is
    // closed all the same, and what was written stays written.
    void failClose(int error, bool always = false);
    // Writes return success but leave the backing file as it was.
    void dropWrites(bool drop);
    // Runs `action` once, during the next fsync of a file, before the fsync goes on. It gets the
    // file's path in the backing directory (empty if the file no longer has a name).
    void onFsync(FsyncAction action);
    // Stops answering, as a share that is gone or a drive that hangs does: every request of the
    // kind is held, unanswered, so that the system call that sent it waits, until release().
    // Other requests are answered as ever.
    enum class Stall {
        FreeSpace, // the free-space query (statfs)
        Root,      // every request about the root: its attributes, its listing, a name in it
        Listing,   // the listing (readdir) of `folder`, a path relative to the mount point
        Write,     // every write
        Fsync,     // every fsync
    };
    // For Listing, the first `answeredFirst` listing requests of the folder are answered (a batch
    // of names each) before it stalls, as a share that goes away in the middle of a listing.
    void stall(Stall what, const QString &folder = {}, int answeredFirst = 0);
    // Answers every held request, as it would have been answered at once, and holds no more;
    // returns once they are all answered. Unmounting and clear() release first.
    void release();
    // Answers the held listing requests with `error` (EIO, ENOTCONN, ...), as a share that comes
    // back broken, and stalls listings no more; other requests stay held.
    void failHeldListings(int error);
    // The number of requests held now: a test waits for it before it checks that a call waits.
    int held() const;

    // Answers every request this long after it came, as a slow share does (a share over a VPN, a
    // cloud drive, a disk that spins up): requests that come together wait together, and are
    // answered in the order they came. 0 answers at once again. Unmounting answers what waits.
    void answerLate(int milliseconds);

    // Ends every fault: the filesystem passes everything through again.
    void clear();

    // The number of write requests that reached the filesystem since mount() or clear().
    int writes() const;
    // The number of requests of every kind that reached the filesystem, counted from its making.
    int requests() const;
    // The number of times a directory of it was opened to be listed, counted from its making.
    int directoryOpens() const;

    // Actions for onFsync(), as another program might act while the editor syncs its save:
    // rename `otherBackingPath` over the file, write `bytes` into it in place (as the whole new
    // content, any length), or cut it to `length` bytes.
    static FsyncAction renameOver(const QString &otherBackingPath);
    static FsyncAction writeInto(const QByteArray &bytes);
    static FsyncAction truncateTo(qint64 length);

    struct Faults;
    struct Served;
    struct Session;

private:
    void waitUntilAnswered(std::unique_lock<std::mutex> &lock);

    std::unique_ptr<Faults> m_faults;
    std::unique_ptr<Session> m_session;
};
