#define FUSE_USE_VERSION 34

#include "faultfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fuse_lowlevel.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// What the test asked for, read by the filesystem's threads for every request.
struct FaultFs::Faults
{
    std::string root; // the backing directory, set before mounting

    mutable std::mutex mutex;
    int writeNth = -1; // -1: no write fault; 0: every write; n: the nth write from now
    int writeError = 0;
    int writesSinceFault = 0;
    int writes = 0;
    bool failedWritesApply = false;
    int goneError = 0; // set: the share goes once a file is opened for writing
    bool gone = false;
    int fsyncError = 0;
    bool fsyncAlways = false;
    int closeError = 0;
    bool closeAlways = false;
    bool drop = false;
    FsyncAction fsyncAction;

    // Requests that stall: held until release(), then answered on the serving thread.
    std::set<Stall> stalls;
    std::string stalledFolder;  // backing path of the folder whose listing stalls
    int listingAnswersLeft = 0; // listing requests of that folder still answered before it stalls
    int latencyMs = 0;          // how long every request waits before it is served
    int requests = 0;           // every request since the filesystem was made
    int directoryOpens = 0;     // every opendir since the filesystem was made
    struct Held
    {
        Stall kind;
        std::function<void()> answer;
        std::function<void(int error)> fail; // answers with an error instead
    };
    std::vector<Held> held;
    std::vector<std::function<void()>> released;
    int unanswered = 0; // released, not answered yet
    std::condition_variable allAnswered;

    // Holds the answer when requests of one of the kinds stall; false when it is to be given now.
    bool hold(std::initializer_list<std::optional<Stall>> kinds, std::function<void()> &answer,
              std::function<void(int)> fail)
    {
        std::lock_guard lock(mutex);
        for (const std::optional<Stall> &kind : kinds) {
            if (kind && stalls.contains(*kind)) {
                held.push_back({*kind, std::move(answer), std::move(fail)});
                return true;
            }
        }
        return false;
    }

    // Whether this listing request of the folder stalls; counts the ones answered before.
    bool listingStalls(const QString &backingPath)
    {
        std::lock_guard lock(mutex);
        if (QFile::encodeName(backingPath).toStdString() != stalledFolder)
            return false;
        if (listingAnswersLeft == 0)
            return true;
        --listingAnswersLeft;
        return false;
    }

    // Counts a request that came; returns how long it is to wait.
    int countRequest()
    {
        std::lock_guard lock(mutex);
        ++requests;
        return latencyMs;
    }

    // On the serving thread: answers what release() let go.
    void answerReleased()
    {
        std::vector<std::function<void()>> answers;
        {
            std::lock_guard lock(mutex);
            answers.swap(released);
        }
        for (const auto &answer : answers)
            answer();
        if (!answers.empty()) {
            std::lock_guard lock(mutex);
            unanswered -= int(answers.size());
            allAnswered.notify_all();
        }
    }

    // The error for the write request arriving now, or 0; -1 when it is to be dropped.
    int nextWrite()
    {
        std::lock_guard lock(mutex);
        ++writes;
        if (writeNth == 0)
            return writeError;
        if (writeNth > 0 && ++writesSinceFault == writeNth) {
            writeNth = -1;
            return writeError;
        }
        return drop ? -1 : 0;
    }

    bool appliesFailedWrites() const
    {
        std::lock_guard lock(mutex);
        return failedWritesApply;
    }

    // The error of a request about an open file's attributes or contents: 0 while the share is
    // there.
    int goneFault() const
    {
        std::lock_guard lock(mutex);
        return gone ? goneError : 0;
    }

    void openedForWriting()
    {
        std::lock_guard lock(mutex);
        gone = goneError != 0;
    }

    int nextFsync() { return takeError(fsyncError, fsyncAlways); }
    int nextClose() { return takeError(closeError, closeAlways); }

    FsyncAction takeFsyncAction()
    {
        std::lock_guard lock(mutex);
        return std::exchange(fsyncAction, {});
    }

private:
    int takeError(int &error, bool always)
    {
        std::lock_guard lock(mutex);
        const int now = error;
        if (!always)
            error = 0;
        return now;
    }
};

namespace {

// libfuse reports why a mount failed through its log; keep the last line for the caller.
std::mutex logMutex;
QString lastLogLine;

void keepLogLine(fuse_log_level, const char *format, va_list arguments)
{
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::lock_guard lock(logMutex);
    lastLogLine = QString::fromLocal8Bit(line).trimmed();
}

QString lastLog()
{
    std::lock_guard lock(logMutex);
    return lastLogLine;
}

// Interrupts the thread serving the mount, so that it sees it is to end.
constexpr int WakeUpSignal = SIGUSR2;

void installWakeUp()
{
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the interrupted read must return
    ::sigaction(WakeUpSignal, &action, nullptr);
}

// A file or directory of the backing directory, as the kernel knows it: one node per backing
// inode, so that a name another program renames a new file over names a new node, and a handle
// opened before still reaches the old file, as on a local disk.
struct Node
{
    int fd = -1; // O_PATH: names the inode, whatever its name is now
    std::pair<dev_t, ino_t> key;
    uint64_t lookups = 0;
};

} // namespace

// What the thread serving the mount works on; only that thread touches it.
struct FaultFs::Served
{
    Faults &faults;
    Node root;
    std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Node>> nodes;

    explicit Served(Faults &faults)
        : faults(faults)
    {}
    ~Served()
    {
        for (const auto &entry : nodes)
            ::close(entry.second->fd);
        if (root.fd != -1)
            ::close(root.fd);
    }
};

struct FaultFs::Session
{
    QTemporaryDir mountDir;
    std::unique_ptr<Served> served;
    fuse_session *fuse = nullptr;
    bool mounted = false;
    std::thread loop;
    std::promise<void> loopEnded;
    std::future<void> ended;

    ~Session()
    {
        if (mounted)
            fuse_session_unmount(fuse);
        if (fuse)
            fuse_session_destroy(fuse);
    }
};

namespace {

using Served = FaultFs::Served;

constexpr int InodeOnly = AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW;

Served &served(fuse_req_t request)
{
    return *static_cast<Served *>(fuse_req_userdata(request));
}

Node &node(fuse_req_t request, fuse_ino_t inode)
{
    return inode == FUSE_ROOT_ID ? served(request).root : *reinterpret_cast<Node *>(inode);
}

// The path through which a node's inode can be opened again, whatever its name.
std::string reopenPath(const Node &node)
{
    return "/proc/self/fd/" + std::to_string(node.fd);
}

// The node's current path in the backing directory; empty if it has no name any more.
QString backingPath(const Node &node)
{
    char target[4096];
    const ssize_t length = ::readlink(reopenPath(node).c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    const QString path = QFile::decodeName(QByteArray(target, length));
    return path.endsWith(QLatin1String(" (deleted)")) ? QString() : path;
}

// Another program changes the backing files behind the kernel's back: names and attributes are
// never cached, and cached pages go when the size or time changes.
constexpr double NoCaching = 0.0;

void replyError(fuse_req_t request, int error)
{
    fuse_reply_err(request, error);
}

void replyAttributes(fuse_req_t request, const Node &node)
{
    struct stat status;
    if (::fstatat(node.fd, "", &status, InodeOnly) == -1)
        fuse_reply_err(request, errno);
    else
        fuse_reply_attr(request, &status, NoCaching);
}

// Looks a name up in the backing directory; the kernel then holds one more reference to it.
int lookUp(fuse_req_t request, fuse_ino_t parent, const char *name, fuse_entry_param &entry)
{
    entry = {};
    const int fd = ::openat(node(request, parent).fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd == -1)
        return errno;
    if (::fstatat(fd, "", &entry.attr, InodeOnly) == -1) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const std::pair key{entry.attr.st_dev, entry.attr.st_ino};
    std::unique_ptr<Node> &found = served(request).nodes[key];
    if (found)
        ::close(fd);
    else
        found = std::make_unique<Node>(Node{fd, key, 0});
    ++found->lookups;
    entry.ino = reinterpret_cast<fuse_ino_t>(found.get());
    entry.attr_timeout = NoCaching;
    entry.entry_timeout = NoCaching;
    return 0;
}

void replyEntry(fuse_req_t request, fuse_ino_t parent, const char *name)
{
    fuse_entry_param entry;
    if (const int error = lookUp(request, parent, name, entry))
        fuse_reply_err(request, error);
    else
        fuse_reply_entry(request, &entry);
}

// Replies to a request that made a name: its entry, or the error of the call that made it.
void replyMade(fuse_req_t request, int returned, fuse_ino_t parent, const char *name)
{
    if (returned == -1)
        fuse_reply_err(request, errno);
    else
        replyEntry(request, parent, name);
}

void replyResult(fuse_req_t request, int returned)
{
    fuse_reply_err(request, returned == -1 ? errno : 0);
}

// Gives the answer now, or, where requests of the kind stall, once the test releases them.
void answerOrHold(fuse_req_t request, std::initializer_list<std::optional<FaultFs::Stall>> kinds,
                  std::function<void()> answer)
{
    if (!served(request).faults.hold(kinds, answer,
                                     [request](int error) { fuse_reply_err(request, error); }))
        answer();
}

std::optional<FaultFs::Stall> rootStall(fuse_ino_t inode)
{
    return inode == FUSE_ROOT_ID ? std::optional(FaultFs::Stall::Root) : std::nullopt;
}

void forgetNode(fuse_req_t request, fuse_ino_t inode, uint64_t count)
{
    if (inode == FUSE_ROOT_ID)
        return;
    Node &forgotten = node(request, inode);
    forgotten.lookups -= std::min(count, forgotten.lookups);
    if (forgotten.lookups == 0) {
        ::close(forgotten.fd);
        served(request).nodes.erase(forgotten.key);
    }
}

void init(void *, fuse_conn_info *connection)
{
    // Every write(2) must reach the filesystem at once, so that its fault reaches the writer.
    connection->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    // Requests come in memory, which a slow share keeps until it serves them.
    connection->want &= ~(FUSE_CAP_SPLICE_READ | FUSE_CAP_SPLICE_MOVE);
}

void lookup(fuse_req_t request, fuse_ino_t parent, const char *name)
{
    answerOrHold(request, {rootStall(parent)}, [request, parent, name = std::string(name)] {
        replyEntry(request, parent, name.c_str());
    });
}

void forget(fuse_req_t request, fuse_ino_t inode, uint64_t count)
{
    forgetNode(request, inode, count);
    fuse_reply_none(request);
}

void forgetMany(fuse_req_t request, size_t count, fuse_forget_data *forgets)
{
    for (size_t index = 0; index < count; ++index)
        forgetNode(request, forgets[index].ino, forgets[index].nlookup);
    fuse_reply_none(request);
}

void getattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info *)
{
    answerOrHold(request, {rootStall(inode)}, [request, inode] {
        const Node &asked = node(request, inode);
        struct stat status;
        if (const int error = served(request).faults.goneFault();
            error != 0 && ::fstatat(asked.fd, "", &status, InodeOnly) == 0
            && S_ISREG(status.st_mode))
            return replyError(request, error);
        replyAttributes(request, asked);
    });
}

int changeAttributes(const Node &node, const struct stat &wanted, int which, fuse_file_info *file)
{
    const std::string path = reopenPath(node);
    if ((which & FUSE_SET_ATTR_MODE)
        && (file ? ::fchmod(int(file->fh), wanted.st_mode) : ::chmod(path.c_str(), wanted.st_mode))
               == -1)
        return -1;
    if ((which & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID))
        && ::fchownat(node.fd, "", (which & FUSE_SET_ATTR_UID) ? wanted.st_uid : uid_t(-1),
                      (which & FUSE_SET_ATTR_GID) ? wanted.st_gid : gid_t(-1), InodeOnly)
               == -1)
        return -1;
    if ((which & FUSE_SET_ATTR_SIZE)
        && (file ? ::ftruncate(int(file->fh), wanted.st_size)
                 : ::truncate(path.c_str(), wanted.st_size))
               == -1)
        return -1;
    if (which & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME)) {
        const auto time = [which](int set, int now, const timespec &given) {
            return (which & now)   ? timespec{0, UTIME_NOW}
                   : (which & set) ? given
                                   : timespec{0, UTIME_OMIT};
        };
        const timespec times[2]
            = {time(FUSE_SET_ATTR_ATIME, FUSE_SET_ATTR_ATIME_NOW, wanted.st_atim),
               time(FUSE_SET_ATTR_MTIME, FUSE_SET_ATTR_MTIME_NOW, wanted.st_mtim)};
        if ((file ? ::futimens(int(file->fh), times)
                  : ::utimensat(AT_FDCWD, path.c_str(), times, 0))
            == -1)
            return -1;
    }
    return 0;
}

void setattr(fuse_req_t request, fuse_ino_t inode, struct stat *wanted, int which,
             fuse_file_info *file)
{
    const Node &changed = node(request, inode);
    if (changeAttributes(changed, *wanted, which, file) == -1)
        fuse_reply_err(request, errno);
    else
        replyAttributes(request, changed);
}

void readlink(fuse_req_t request, fuse_ino_t inode)
{
    char target[4096];
    const ssize_t length = ::readlinkat(node(request, inode).fd, "", target, sizeof target - 1);
    if (length == -1)
        return replyError(request, errno);
    target[length] = '\0';
    fuse_reply_readlink(request, target);
}

void mknod(fuse_req_t request, fuse_ino_t parent, const char *name, mode_t mode, dev_t device)
{
    replyMade(request, ::mknodat(node(request, parent).fd, name, mode, device), parent, name);
}

void mkdir(fuse_req_t request, fuse_ino_t parent, const char *name, mode_t mode)
{
    replyMade(request, ::mkdirat(node(request, parent).fd, name, mode), parent, name);
}

void symlink(fuse_req_t request, const char *target, fuse_ino_t parent, const char *name)
{
    replyMade(request, ::symlinkat(target, node(request, parent).fd, name), parent, name);
}

void link(fuse_req_t request, fuse_ino_t inode, fuse_ino_t parent, const char *name)
{
    const std::string from = reopenPath(node(request, inode));
    replyMade(request,
              ::linkat(AT_FDCWD, from.c_str(), node(request, parent).fd, name, AT_SYMLINK_FOLLOW),
              parent, name);
}

void unlink(fuse_req_t request, fuse_ino_t parent, const char *name)
{
    replyResult(request, ::unlinkat(node(request, parent).fd, name, 0));
}

void rmdir(fuse_req_t request, fuse_ino_t parent, const char *name)
{
    replyResult(request, ::unlinkat(node(request, parent).fd, name, AT_REMOVEDIR));
}

void rename(fuse_req_t request, fuse_ino_t parent, const char *name, fuse_ino_t newParent,
            const char *newName, unsigned int flags)
{
    replyResult(request, ::renameat2(node(request, parent).fd, name, node(request, newParent).fd,
                                     newName, flags));
}

DIR *directory(fuse_file_info *file)
{
    return reinterpret_cast<DIR *>(file->fh);
}

void openDirectory(fuse_req_t request, fuse_ino_t inode, fuse_file_info file)
{
    const int fd = ::openat(node(request, inode).fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *opened = fd == -1 ? nullptr : ::fdopendir(fd);
    if (!opened) {
        const int error = errno;
        if (fd != -1)
            ::close(fd);
        return replyError(request, error);
    }
    file.fh = reinterpret_cast<uintptr_t>(opened);
    fuse_reply_open(request, &file);
}

void opendir(fuse_req_t request, fuse_ino_t inode, fuse_file_info *file)
{
    {
        FaultFs::Faults &faults = served(request).faults;
        std::lock_guard lock(faults.mutex);
        ++faults.directoryOpens;
    }
    answerOrHold(request, {rootStall(inode)},
                 [request, inode, file = *file] { openDirectory(request, inode, file); });
}

void listDirectory(fuse_req_t request, size_t size, off_t offset, DIR *listed)
{
    if (offset == 0)
        ::rewinddir(listed);
    else
        ::seekdir(listed, offset);
    std::vector<char> buffer(size);
    size_t used = 0;
    while (const dirent *entry = ::readdir(listed)) {
        struct stat status = {};
        status.st_ino = entry->d_ino;
        status.st_mode = DTTOIF(entry->d_type);
        // An entry that does not fit is listed again from its offset in the next request.
        const size_t needed = fuse_add_direntry(request, buffer.data() + used, size - used,
                                                entry->d_name, &status, entry->d_off);
        if (needed > size - used)
            break;
        used += needed;
    }
    fuse_reply_buf(request, buffer.data(), used);
}

void readdir(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info *file)
{
    const std::optional listing
        = served(request).faults.listingStalls(backingPath(node(request, inode)))
              ? std::optional(FaultFs::Stall::Listing)
              : std::nullopt;
    answerOrHold(request, {rootStall(inode), listing},
                 [request, size, offset, listed = directory(file)] {
                     listDirectory(request, size, offset, listed);
                 });
}

void releasedir(fuse_req_t request, fuse_ino_t, fuse_file_info *file)
{
    ::closedir(directory(file));
    fuse_reply_err(request, 0);
}

void fsyncdir(fuse_req_t request, fuse_ino_t, int, fuse_file_info *file)
{
    replyResult(request, ::fsync(::dirfd(directory(file))));
}

// The kernel bypasses its page cache for a handle opened with O_DIRECT and sends each read
// here; the backing file itself is read the ordinary way, which needs no aligned buffers.
constexpr int NotPassedOn = O_DIRECT | O_NOFOLLOW;

void create(fuse_req_t request, fuse_ino_t parent, const char *name, mode_t mode,
            fuse_file_info *file)
{
    const int fd = ::openat(node(request, parent).fd, name,
                            (file->flags | O_CREAT | O_CLOEXEC) & ~NotPassedOn, mode);
    if (fd == -1)
        return replyError(request, errno);
    fuse_entry_param entry;
    if (const int error = lookUp(request, parent, name, entry)) {
        ::close(fd);
        return replyError(request, error);
    }
    file->fh = uint64_t(fd);
    fuse_reply_create(request, &entry, file);
}

void open(fuse_req_t request, fuse_ino_t inode, fuse_file_info *file)
{
    const int fd = ::open(reopenPath(node(request, inode)).c_str(),
                          (file->flags | O_CLOEXEC) & ~NotPassedOn);
    if (fd == -1)
        return replyError(request, errno);
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        served(request).faults.openedForWriting();
    file->fh = uint64_t(fd);
    fuse_reply_open(request, file);
}

void read(fuse_req_t request, fuse_ino_t, size_t size, off_t offset, fuse_file_info *file)
{
    if (const int error = served(request).faults.goneFault())
        return replyError(request, error);
    std::vector<char> buffer(size);
    const ssize_t length = ::pread(int(file->fh), buffer.data(), size, offset);
    if (length == -1)
        return replyError(request, errno);
    fuse_reply_buf(request, buffer.data(), size_t(length));
}

void writeNow(fuse_req_t request, const char *buffer, size_t size, off_t offset,
              fuse_file_info *file)
{
    FaultFs::Faults &faults = served(request).faults;
    const int fault = faults.nextWrite();
    if (fault > 0) {
        if (faults.appliesFailedWrites())
            ::pwrite(int(file->fh), buffer, size, offset); // the answer is what is lost
        return replyError(request, fault);
    }
    const ssize_t length
        = fault == -1 ? ssize_t(size) : ::pwrite(int(file->fh), buffer, size, offset);
    if (length == -1)
        return replyError(request, errno);
    fuse_reply_write(request, size_t(length));
}

void write(fuse_req_t request, fuse_ino_t, const char *buffer, size_t size, off_t offset,
           fuse_file_info *file)
{
    answerOrHold(
        request, {FaultFs::Stall::Write},
        [request, bytes = std::vector<char>(buffer, buffer + size), offset,
         file = *file]() mutable { writeNow(request, bytes.data(), bytes.size(), offset, &file); });
}

// close(2) reports the error of the flush; the release that follows closes the backing file.
void flush(fuse_req_t request, fuse_ino_t, fuse_file_info *file)
{
    if (const int fault = served(request).faults.nextClose())
        return replyError(request, fault);
    replyResult(request, ::close(::dup(int(file->fh))));
}

void release(fuse_req_t request, fuse_ino_t, fuse_file_info *file)
{
    ::close(int(file->fh));
    fuse_reply_err(request, 0);
}

void syncNow(fuse_req_t request, fuse_ino_t inode, int dataOnly, fuse_file_info *file)
{
    FaultFs::Faults &faults = served(request).faults;
    if (const FaultFs::FsyncAction action = faults.takeFsyncAction())
        action(backingPath(node(request, inode)));
    if (const int fault = faults.nextFsync())
        return replyError(request, fault);
    replyResult(request, dataOnly ? ::fdatasync(int(file->fh)) : ::fsync(int(file->fh)));
}

void fsync(fuse_req_t request, fuse_ino_t inode, int dataOnly, fuse_file_info *file)
{
    answerOrHold(request, {FaultFs::Stall::Fsync},
                 [request, inode, dataOnly, file = *file]() mutable {
                     syncNow(request, inode, dataOnly, &file);
                 });
}

void freeSpace(fuse_req_t request, fuse_ino_t inode)
{
    struct statvfs status;
    if (::fstatvfs(node(request, inode).fd, &status) == -1)
        return replyError(request, errno);
    fuse_reply_statfs(request, &status);
}

void statfs(fuse_req_t request, fuse_ino_t inode)
{
    answerOrHold(request, {FaultFs::Stall::FreeSpace, rootStall(inode)},
                 [request, inode] { freeSpace(request, inode); });
}

fuse_lowlevel_ops passThrough()
{
    fuse_lowlevel_ops operations = {};
    operations.init = init;
    operations.lookup = lookup;
    operations.forget = forget;
    operations.forget_multi = forgetMany;
    operations.getattr = getattr;
    operations.setattr = setattr;
    operations.readlink = readlink;
    operations.mknod = mknod;
    operations.mkdir = mkdir;
    operations.symlink = symlink;
    operations.link = link;
    operations.unlink = unlink;
    operations.rmdir = rmdir;
    operations.rename = rename;
    operations.opendir = opendir;
    operations.readdir = readdir;
    operations.releasedir = releasedir;
    operations.fsyncdir = fsyncdir;
    operations.create = create;
    operations.open = open;
    operations.read = read;
    operations.write = write;
    operations.flush = flush;
    operations.release = release;
    operations.fsync = fsync;
    operations.statfs = statfs;
    return operations;
}

QString systemError(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(error)));
}

// Why no FUSE filesystem can be mounted here, before trying; empty if nothing is missing.
QString missingPrerequisite()
{
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device == -1)
        return systemError("cannot open /dev/fuse", errno);
    ::close(device);
    // auto_unmount needs the helper, which unmounts if the test process dies.
    if (QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
        return QStringLiteral("fusermount3 is not installed (Debian package fuse3)");
    return {};
}

// Makes `bytes` the whole content of the file, in place: the file keeps its number.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    if (descriptor == -1 || ::write(descriptor, bytes.constData(), size_t(bytes.size())) == -1)
        qWarning("FaultFs: cannot write %s: %s", qPrintable(path), strerror(errno));
    if (descriptor != -1)
        ::close(descriptor);
}

// A request that a slow share serves later.
struct LateRequest
{
    std::chrono::steady_clock::time_point due;
    std::vector<char> bytes;
    fuse_buf buffer;
};

void serveRequest(fuse_session *fuse, LateRequest &late)
{
    late.buffer.mem = late.bytes.data();
    fuse_session_process_buf(fuse, &late.buffer);
}

// The loop of the thread serving the mount, as libfuse's own, but it also answers the requests
// that release() let go: release() interrupts the wait for the next request to have them answered.
// With a latency, each request is kept until it is due, and the wait for the next one lasts no
// longer than until the first kept one is due.
void serve(fuse_session *fuse, FaultFs::Faults &faults)
{
    fuse_buf buffer = {};
    std::deque<LateRequest> late;
    while (!fuse_session_exited(fuse)) {
        faults.answerReleased();
        const auto now = std::chrono::steady_clock::now();
        while (!late.empty() && late.front().due <= now) {
            serveRequest(fuse, late.front());
            late.pop_front();
        }
        if (!late.empty()) {
            pollfd next{fuse_session_fd(fuse), POLLIN, 0};
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(late.front().due - now);
            if (::poll(&next, 1, int(wait.count())) <= 0)
                continue; // one is due, or a signal came
        }
        const int received = fuse_session_receive_buf(fuse, &buffer);
        if (received == -EINTR)
            continue;
        if (received <= 0)
            break;
        const int latency = faults.countRequest();
        if (latency > 0 && !(buffer.flags & FUSE_BUF_IS_FD)) {
            const char *start = static_cast<const char *>(buffer.mem);
            LateRequest request{std::chrono::steady_clock::now()
                                    + std::chrono::milliseconds(latency),
                                std::vector<char>(start, start + received), buffer};
            request.buffer.size = size_t(received);
            late.push_back(std::move(request));
            continue;
        }
        fuse_session_process_buf(fuse, &buffer);
    }
    // Nobody is left waiting on a mount that goes.
    for (LateRequest &request : late)
        serveRequest(fuse, request);
    std::free(buffer.mem);
}

} // namespace

FaultFs::FaultFs()
    : m_faults(std::make_unique<Faults>())
{}

FaultFs::~FaultFs()
{
    unmount();
}

bool FaultFs::available(QString *whyNot)
{
    static const QString reason = [] {
        QTemporaryDir backingDir;
        FaultFs trial;
        QString error;
        if (!backingDir.isValid())
            return QStringLiteral("cannot make a temporary directory");
        if (!trial.mount(backingDir.path(), &error))
            return error;
        return QString();
    }();
    if (whyNot)
        *whyNot = reason;
    return reason.isEmpty();
}

bool FaultFs::mount(const QString &backingDir, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    unmount();
    if (QString missing = missingPrerequisite(); !missing.isEmpty())
        return fail(missing);
    const QFileInfo backingInfo(backingDir);
    if (!backingInfo.isDir())
        return fail(QStringLiteral("%1 is not a directory").arg(backingDir));
    m_faults->root = QFile::encodeName(backingInfo.canonicalFilePath()).toStdString();

    auto session = std::make_unique<Session>();
    if (!session->mountDir.isValid())
        return fail(QStringLiteral("cannot make a temporary directory to mount on"));
    session->served = std::make_unique<Served>(*m_faults);
    Node &root = session->served->root;
    root.fd = ::open(m_faults->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root.fd == -1)
        return fail(systemError("cannot open the backing directory", errno));

    // Root tests switch to an unprivileged user to meet permissions; the mount must let them in.
    std::string options = "auto_unmount,default_permissions,fsname=faultfs,subtype=faultfs";
    if (::geteuid() == 0)
        options += ",allow_other";
    const char *arguments[] = {"faultfs", "-o", options.c_str()};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char **>(arguments));
    fuse_set_log_func(keepLogLine);
    const fuse_lowlevel_ops operations = passThrough();
    session->fuse = fuse_session_new(&args, &operations, sizeof operations, session->served.get());
    fuse_opt_free_args(&args);
    if (!session->fuse)
        return fail(QStringLiteral("libfuse refused the options: %1").arg(lastLog()));
    const QByteArray mountPath = QFile::encodeName(session->mountDir.path());
    if (fuse_session_mount(session->fuse, mountPath.constData()) != 0)
        return fail(QStringLiteral("mounting a FUSE filesystem was refused (%1)")
                        .arg(lastLog().isEmpty() ? QStringLiteral("fusermount3 said why above")
                                                 : lastLog()));
    session->mounted = true;

    // One thread serves the mount; none of its work touches the mount, so it never waits for
    // itself, and the test's own calls on the mount are answered one after the other.
    installWakeUp();
    session->ended = session->loopEnded.get_future();
    session->loop
        = std::thread([fuse = session->fuse, &faults = *m_faults, &ended = session->loopEnded] {
              serve(fuse, faults);
              ended.set_value();
          });
    m_session = std::move(session);
    // The first request waits until the kernel and the filesystem have agreed on terms.
    struct statvfs status;
    if (::statvfs(mountPath.constData(), &status) != 0) {
        const int statError = errno;
        unmount();
        return fail(systemError("the new mount does not answer", statError));
    }
    return true;
}

void FaultFs::unmount()
{
    if (!m_session)
        return;
    release(); // no caller is left waiting on a mount that is gone
    // The thread serving the mount waits for the next request; after fuse_session_exit() a
    // signal interrupts that wait and the loop ends. The signal is sent again until it lands
    // inside the wait. Ending this way does not wait for files on the mount to be closed; they
    // report ENOTCONN (or ECONNABORTED) from then on.
    fuse_session_exit(m_session->fuse);
    while (m_session->ended.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        ::pthread_kill(m_session->loop.native_handle(), WakeUpSignal);
    m_session->loop.join();
    m_session.reset();
}

QString FaultFs::mountPoint() const
{
    return m_session ? m_session->mountDir.path() : QString();
}

QString FaultFs::backingDir() const
{
    return QFile::decodeName(QByteArray::fromStdString(m_faults->root));
}

void FaultFs::failWrite(int nth, int error, Applied applied)
{
    std::lock_guard lock(m_faults->mutex);
    m_faults->writeNth = nth;
    m_faults->writeError = error;
    m_faults->writesSinceFault = 0;
    m_faults->failedWritesApply = applied == Applied::Yes;
}

void FaultFs::goAwayOnceOpenedForWriting(int error)
{
    std::lock_guard lock(m_faults->mutex);
    m_faults->goneError = error;
    m_faults->gone = false;
}

void FaultFs::failFsync(int error, bool always)
{
    std::lock_guard lock(m_faults->mutex);
    m_faults->fsyncError = error;
    m_faults->fsyncAlways = always;
}

void FaultFs::failClose(int error, bool always)
{
    std::lock_guard lock(m_faults->mutex);
    m_faults->closeError = error;
    m_faults->closeAlways = always;
}

void FaultFs::dropWrites(bool drop)
{
    std::lock_guard lock(m_faults->mutex);
    m_faults->drop = drop;
}

void FaultFs::onFsync(FsyncAction action)
{
    std::lock_guard lock(m_faults->mutex);
    m_faults->fsyncAction = std::move(action);
}

void FaultFs::stall(Stall what, const QString &folder, int answeredFirst)
{
    std::lock_guard lock(m_faults->mutex);
    m_faults->stalls.insert(what);
    if (what == Stall::Listing) {
        const QString backing = QDir::cleanPath(backingDir() + u'/' + folder);
        m_faults->stalledFolder = QFile::encodeName(backing).toStdString();
        m_faults->listingAnswersLeft = answeredFirst;
    }
}

void FaultFs::answerLate(int milliseconds)
{
    std::lock_guard lock(m_faults->mutex);
    m_faults->latencyMs = milliseconds;
}

void FaultFs::release()
{
    std::unique_lock lock(m_faults->mutex);
    m_faults->stalls.clear();
    m_faults->stalledFolder.clear();
    for (auto &held : m_faults->held)
        m_faults->released.push_back(std::move(held.answer));
    m_faults->unanswered += int(m_faults->held.size());
    m_faults->held.clear();
    waitUntilAnswered(lock);
}

void FaultFs::failHeldListings(int error)
{
    std::unique_lock lock(m_faults->mutex);
    m_faults->stalls.erase(Stall::Listing);
    m_faults->stalledFolder.clear();
    auto &held = m_faults->held;
    for (auto it = held.begin(); it != held.end();) {
        if (it->kind != Stall::Listing) {
            ++it;
            continue;
        }
        m_faults->released.push_back([fail = std::move(it->fail), error] { fail(error); });
        ++m_faults->unanswered;
        it = held.erase(it);
    }
    waitUntilAnswered(lock);
}

// The serving thread waits for the next request: interrupt that wait until it has answered what
// was released.
void FaultFs::waitUntilAnswered(std::unique_lock<std::mutex> &lock)
{
    while (m_session && m_faults->unanswered > 0) {
        ::pthread_kill(m_session->loop.native_handle(), WakeUpSignal);
        m_faults->allAnswered.wait_for(lock, std::chrono::milliseconds(10));
    }
}

int FaultFs::held() const
{
    std::lock_guard lock(m_faults->mutex);
    return int(m_faults->held.size());
}

void FaultFs::clear()
{
    release();
    std::lock_guard lock(m_faults->mutex);
    m_faults->writeNth = -1;
    m_faults->writeError = 0;
    m_faults->writesSinceFault = 0;
    m_faults->writes = 0;
    m_faults->failedWritesApply = false;
    m_faults->goneError = 0;
    m_faults->gone = false;
    m_faults->fsyncError = 0;
    m_faults->fsyncAlways = false;
    m_faults->closeError = 0;
    m_faults->closeAlways = false;
    m_faults->drop = false;
    m_faults->fsyncAction = {};
    m_faults->latencyMs = 0;
}

int FaultFs::requests() const
{
    std::lock_guard lock(m_faults->mutex);
    return m_faults->requests;
}

int FaultFs::directoryOpens() const
{
    std::lock_guard lock(m_faults->mutex);
    return m_faults->directoryOpens;
}

int FaultFs::writes() const
{
    std::lock_guard lock(m_faults->mutex);
    return m_faults->writes;
}

FaultFs::FsyncAction FaultFs::renameOver(const QString &otherBackingPath)
{
    return [otherBackingPath](const QString &path) {
        if (::rename(QFile::encodeName(otherBackingPath).constData(),
                     QFile::encodeName(path).constData())
            != 0)
            qWarning("FaultFs: cannot rename %s over %s: %s", qPrintable(otherBackingPath),
                     qPrintable(path), strerror(errno));
    };
}

FaultFs::FsyncAction FaultFs::writeInto(const QByteArray &bytes)
{
    return [bytes](const QString &path) { writeWhole(path, bytes); };
}

FaultFs::FsyncAction FaultFs::truncateTo(qint64 length)
{
    return [length](const QString &path) {
        if (::truncate(QFile::encodeName(path).constData(), off_t(length)) != 0)
            qWarning("FaultFs: cannot truncate %s: %s", qPrintable(path), strerror(errno));
    };
}
