#include "filebrowsing.h"

#include "platformfile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace FileBrowsing {

namespace {

QString upperCaseAsciiLetters(QString name)
{
    for (QChar &c : name) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return name;
}

// The path as the lists show it: absolute, with '/' inside, never ending in '/' but at a root.
QString cleanDirectory(const QString &directory)
{
    return QDir::cleanPath(QDir(directory).absolutePath());
}

// Names in the order the lists show them: by the user's language, without regard to case; names
// that still compare equal keep a fixed order.
void sortNames(QStringList &names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

// The chain from the root of the directory's volume down to the directory, by the path's text
// alone: each step up asks no medium.
QStringList chainTo(const QString &directory)
{
    QStringList chain;
    for (QString path = directory;;) {
        chain.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (QDir(path).isRoot() || parent == path)
            break;
        path = parent;
    }
    return chain;
}

// The saves among a folder's entries, sorted: regular, visible files whose names end in ".sav"
// in any letter case; the system's own files, FIFOs, devices and broken links stay out.
QStringList saveNamesAmong(const QList<PlatformFile::DirectoryItem> &items)
{
    QStringList saves;
    for (const PlatformFile::DirectoryItem &item : items) {
        if (item.isFile && !item.hidden && !item.system
            && item.name.endsWith(QLatin1String(".sav"), Qt::CaseInsensitive))
            saves.append(item.name);
    }
    sortNames(saves);
    return saves;
}

QString listingProblem(PlatformFile::DirectoryRead read, int error, const QString &directory)
{
    const QString place = QDir::toNativeSeparators(directory);
    switch (read) {
    case PlatformFile::DirectoryRead::Missing:
        return QStringLiteral("フォルダー %1 が見つかりません。").arg(place);
    case PlatformFile::DirectoryRead::Refused:
        return QStringLiteral("フォルダー %1 を読み込めません（アクセスが許可されていません）。")
            .arg(place);
    case PlatformFile::DirectoryRead::NotAnswering:
        return QStringLiteral("フォルダー %1 が応答しません。").arg(place);
    case PlatformFile::DirectoryRead::Failed:
    case PlatformFile::DirectoryRead::Done:
        break;
    }
    return QStringLiteral("フォルダー %1 を読み込めません（%2）。")
        .arg(place, PlatformFile::reasonForSystemError(error));
}

} // namespace

QString virtualStoreNote(const ListedSave &save)
{
    if (save.inVirtualStore)
        return QStringLiteral("（ゲームが使う VirtualStore のコピーです）");
    if (save.copiedOnSave)
        return QStringLiteral("（保存すると VirtualStore にコピーを作ります）");
    return {};
}

QString startDirectory(QString *why)
{
    const QString current = QDir::currentPath();
    if (PlatformFile::namesCurrentDirectory(current))
        return current;
    const QString home = QDir::homePath();
    const bool atHome = QFileInfo(home).isDir() && home != QDir::rootPath();
    const QString place = atHome ? QStringLiteral("ホームフォルダー") : QStringLiteral("ルート");
    // A folder removed while the program was in it has no path either, so it is told apart first.
    if (PlatformFile::currentDirectoryIsRemoved())
        *why = QStringLiteral("今のフォルダーは削除されて、もう存在しないため、%1から表示します。")
                   .arg(place);
    else if (current.isEmpty())
        *why = QStringLiteral("今のフォルダーはパスが長すぎて表せないため、%1から表示します。")
                   .arg(place);
    else
        *why = QStringLiteral("今のフォルダーは名前を正しく表せないため、%1から表示します。")
                   .arg(place);
    return atHome ? home : QDir::rootPath();
}

QString selectedFilePath(const QString &directory, const QString &fileName, bool namesIgnoreCase)
{
    const QString name = namesIgnoreCase ? upperCaseAsciiLetters(fileName) : fileName;
    QString path = QDir::fromNativeSeparators(directory);
    if (!path.endsWith(u'/'))
        path += u'/';
    return QDir::toNativeSeparators(path + name);
}

QList<DirectoryEntry> directoryEntries(const QString &directory, QString *reason)
{
    Listing listing = listDirectory(directory);
    *reason = listing.reason;
    return listing.entries;
}

QList<DirectoryEntry> chainFrom(const QList<DirectoryEntry> &entries, const QString &root,
                                const QString &label)
{
    const QString clean = QDir::cleanPath(root);
    const auto start = std::find_if(entries.cbegin(), entries.cend(), [&clean](const auto &entry) {
        return entry.open && entry.path == clean;
    });
    if (start == entries.cend())
        return entries;
    const int above = start->depth;
    QList<DirectoryEntry> chain(start, entries.cend());
    for (DirectoryEntry &entry : chain)
        entry.depth -= above;
    chain.first().label = label;
    return chain;
}

QStringList saveFileNames(const QString &directory)
{
    QList<PlatformFile::DirectoryItem> items;
    int error = 0;
    PlatformFile::readDirectory(cleanDirectory(directory), &items, &error, [] {});
    return saveNamesAmong(items);
}

namespace {

// The path with '/' for every separator, whichever system's notation it is in.
QString withSlashes(const QString &path)
{
    return QDir::cleanPath(QString(path).replace(u'\\', u'/'));
}

} // namespace

QString virtualStoreMirror(const QString &directory, const QStringList &redirectedFolders,
                           const QString &localAppData)
{
    const QString path = withSlashes(directory);
    const QString store = withSlashes(localAppData);
    // Only folders on a drive letter have a mirror; it leaves the drive out.
    const bool onDrive
        = path.size() >= 3 && path[0].isLetter() && path[1] == u':' && path[2] == u'/';
    if (store.isEmpty() || !onDrive)
        return {};
    for (const QString &redirected : redirectedFolders) {
        const QString folder = withSlashes(redirected);
        if (folder.isEmpty())
            continue; // a folder the system did not give
        const QString parent = folder.endsWith(u'/') ? folder : folder + u'/';
        if (path.compare(folder, Qt::CaseInsensitive) == 0
            || path.startsWith(parent, Qt::CaseInsensitive))
            return store + QStringLiteral("/VirtualStore") + path.mid(2);
    }
    return {};
}

QList<ListedSave> savesAsTheGameSees(const QString &directory, const QStringList &names,
                                     const QString &mirror, const QStringList &mirrorNames)
{
    QList<ListedSave> saves;
    QSet<QString> copied;
    for (const QString &name : mirrorNames)
        copied.insert(name.toCaseFolded());
    for (const QString &name : names) {
        if (!copied.contains(name.toCaseFolded()))
            saves.append({name, directory, false});
    }
    if (mirrorNames.isEmpty())
        return saves;
    for (const QString &name : mirrorNames)
        saves.append({name, mirror, true});
    // In the order saveFileNames() gives, as QDir sorts by name, ignoring case, as the locale does.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(saves.begin(), saves.end(), [&collator](const auto &a, const auto &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return saves;
}

namespace {

// The saves of the directory, with the VirtualStore's copies where the game would read those,
// and which of the others a save copies there. Only a folder that has a mirror costs a second
// listing, and a look at each save without a copy, and only on Windows.
QList<ListedSave> gameViewOfSaves(const QString &directory, const QStringList &names)
{
    const PlatformFile::RedirectedFolders redirected = PlatformFile::redirectedFolders();
    const QString mirror
        = virtualStoreMirror(directory, redirected.folders, redirected.localAppData);
    const QStringList mirrorNames = mirror.isEmpty() ? QStringList() : saveFileNames(mirror);
    QList<ListedSave> saves = savesAsTheGameSees(
        directory, names, mirrorNames.isEmpty() ? QString() : mirror, mirrorNames);
    if (mirror.isEmpty())
        return saves;
    for (ListedSave &save : saves) {
        save.copiedOnSave
            = !save.inVirtualStore && !PlatformFile::mayWrite(directory + u'/' + save.name);
    }
    return saves;
}

} // namespace

Listing listDirectory(const QString &directory, const QString &fallback, MediumProgress *progress)
{
    const auto answered = [progress] {
        if (progress)
            progress->beat();
    };
    Listing listing;
    listing.directory = cleanDirectory(directory);
    if (progress)
        progress->enterDirectoryRead();
    QList<PlatformFile::DirectoryItem> items;
    int error = 0;
    auto read = PlatformFile::readDirectory(listing.directory, &items, &error, answered);
    if (read == PlatformFile::DirectoryRead::Missing && !fallback.isEmpty()) {
        listing.directory = cleanDirectory(fallback);
        read = PlatformFile::readDirectory(listing.directory, &items, &error, answered);
    }
    if (progress)
        progress->finish(); // the rest is sorting, which no medium holds up
    if (read != PlatformFile::DirectoryRead::Done) {
        listing.reason = listingProblem(read, error, listing.directory);
        return listing;
    }

    for (const QString &path : chainTo(listing.directory)) {
        const QString label
            = QDir(path).isRoot() ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
        listing.entries.append({path, label, int(listing.entries.size()), true});
    }
    // Hidden entries stay out, as do the system's own files and anything that is not a regular
    // file (FIFOs, devices, broken links).
    QStringList folders;
    for (const PlatformFile::DirectoryItem &item : std::as_const(items)) {
        if (item.isDirectory && !item.hidden)
            folders.append(item.name);
    }
    sortNames(folders);
    const int childDepth = int(listing.entries.size());
    const QString prefix
        = listing.directory.endsWith(u'/') ? listing.directory : listing.directory + u'/';
    for (const QString &folder : std::as_const(folders))
        listing.entries.append({prefix + folder, folder, childDepth, false});
    listing.saves = gameViewOfSaves(listing.directory, saveNamesAmong(items));
    return listing;
}

QList<Volume> volumes()
{
    QList<Volume> found;
#ifndef Q_OS_WIN
    found.append({QDir::rootPath(), {}});
#endif
    for (const QString &root : PlatformFile::volumeRoots())
        found.append({root, {}});
    return found;
}

QString volumeLabel(const QString &rootPath)
{
    return QStorageInfo(rootPath).name();
}

QString rootOfPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.startsWith(QStringLiteral("//"))) {
        const QStringList parts = clean.mid(2).split(u'/');
        if (parts.size() >= 2)
            return QStringLiteral("//%1/%2/").arg(parts[0], parts[1]);
    }
    if (clean.size() >= 2 && clean[1] == u':' && clean[0].isLetter())
        return clean.left(2).toUpper() + u'/';
    return QDir::rootPath();
}

namespace {

// A field of the mount table, with the octal escapes (\040 for a blank) turned back into bytes.
QByteArray unescapedField(const QByteArray &field)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                bytes.append(char(code));
                i += 3;
                continue;
            }
        }
        bytes.append(field[i]);
    }
    return bytes;
}

// Filesystems that the system makes for itself, never a place for saves. An automount point is
// left out too: looking at it would mount it, and the mounted filesystem has a line of its own.
bool isSystemFilesystem(const QByteArray &type)
{
    static const QList<QByteArray> types
        = {"autofs",     "binfmt_misc", "bpf",       "cgroup",   "cgroup2", "configfs",
           "debugfs",    "devpts",      "devtmpfs",  "efivarfs", "fusectl", "hugetlbfs",
           "mqueue",     "nsfs",        "proc",      "pstore",   "ramfs",   "rootfs",
           "rpc_pipefs", "securityfs",  "selinuxfs", "sysfs",    "tracefs", "fuse.gvfsd-fuse",
           "fuse.portal"};
    return types.contains(type);
}

// Where the system mounts its own filesystems, some of them of ordinary types (tmpfs).
bool isSystemPlace(const QString &mountPoint)
{
    for (const char *place : {"/dev", "/proc", "/sys", "/var/run", "/var/lock"}) {
        const QString directory = QLatin1String(place);
        if (mountPoint == directory || mountPoint.startsWith(directory + u'/'))
            return true;
    }
    return false;
}

} // namespace

QStringList mountPointsOf(const QByteArray &mountInfo)
{
    QStringList found;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // ID, parent, device, root, mount point, options, optional fields..., "-", type, source
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 6 || separator + 1 >= fields.size())
            continue;
        const QString mountPoint = QFile::decodeName(unescapedField(fields[4]));
        if (mountPoint == QStringLiteral("/") || isSystemPlace(mountPoint)
            || isSystemFilesystem(fields[separator + 1]) || found.contains(mountPoint))
            continue;
        found.append(mountPoint);
    }
    return found;
}

QString volumeRootOf(const QString &path, const QList<Volume> &volumes)
{
    // Compared as the lists show paths, so that "/media/usb" does not hold "/media/usb2".
    const QString clean = cleanDirectory(path);
    QString best;
    qsizetype bestLength = -1;
    for (const Volume &volume : volumes) {
        const QString root = cleanDirectory(volume.rootPath);
        const bool holds
            = clean == root
              || clean.startsWith(root.endsWith(u'/') ? root : root + u'/',
                                  PlatformFile::fileNamesIgnoreCase() ? Qt::CaseInsensitive
                                                                      : Qt::CaseSensitive);
        if (holds && root.size() > bestLength) {
            best = volume.rootPath;
            bestLength = root.size();
        }
    }
    return best;
}

} // namespace FileBrowsing
