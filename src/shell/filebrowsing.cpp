/*
 * Gives a file browser its lists: a folder's ancestors and subfolders, the save files in a folder,
 * the volumes to browse and the volume that holds a path, as well as the path of a chosen file.
 * Paths are compared and listed in the form cleanDirectory gives, absolute with '/' inside, and
 * turned into native separators only where they are shown or handed back as a file path.
 * directoryEntries reports a failure through reason and returns an empty list.
 */
#include "filebrowsing.h"

#include "platformfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace FileBrowsing {

namespace {

// Only a to z change, so other letters stay as they are: "save.sav" becomes "SAVE.SAV".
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

// Windows marks its own files with the system attribute; Qt lists them as ordinary files.
bool isSystemFile(const QFileInfo &info)
{
#ifdef Q_OS_WIN
    // An unreadable attribute set counts as not a system file.
    const QString path = QDir::toNativeSeparators(info.absoluteFilePath());
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_SYSTEM);
#else
    Q_UNUSED(info);
    return false;
#endif
}

} // namespace

QString selectedFilePath(const QString &directory, const QString &fileName, bool namesIgnoreCase)
{
    // Where names ignore case, the name is given in ASCII upper case.
    const QString name = namesIgnoreCase ? upperCaseAsciiLetters(fileName) : fileName;
    QString path = QDir::fromNativeSeparators(directory);
    // A root such as "C:/" already ends in '/', so no second one is added.
    if (!path.endsWith(u'/'))
        path += u'/';
    return QDir::toNativeSeparators(path + name);
}

QList<DirectoryEntry> directoryEntries(const QString &directory, QString *reason)
{
    const QString current = cleanDirectory(directory);
    const QDir dir(current);
    if (!dir.exists()) {
        *reason = QStringLiteral("フォルダー %1 が見つかりません。")
                      .arg(QDir::toNativeSeparators(current));
        return {};
    }
    if (!dir.isReadable()) {
        *reason = QStringLiteral("フォルダー %1 を読み込めません（アクセスが許可されていません）。")
                      .arg(QDir::toNativeSeparators(current));
        return {};
    }

    // Runs from the root down: for "/home/user" it holds "/", "/home" and "/home/user".
    QStringList chain;
    for (QDir up(current);;) {
        chain.prepend(up.absolutePath());
        // Stops at the root, or where cdUp fails, so the loop always ends.
        if (up.isRoot() || !up.cdUp())
            break;
    }
    QList<DirectoryEntry> entries;
    for (const QString &path : std::as_const(chain)) {
        // A root is named by its path, such as "C:\" or "/"; any other folder by its last name.
        const QString name
            = QDir(path).isRoot() ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
        // Depth is the place in the chain, root at 0; the folder and its ancestors are entered
        // with true.
        entries.append({path, name, int(entries.size()), true});
    }
    // For "/home/user" the chain holds three folders, so the children are at depth 3, one below
    // the folder.
    const int childDepth = int(entries.size());
    const auto children = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo &child : children)
        entries.append(
            {cleanDirectory(child.absoluteFilePath()), child.fileName(), childDepth, false});
    return entries;
}

QStringList saveFileNames(const QString &directory)
{
    // Without QDir::System and QDir::Hidden, FIFOs, devices, broken links and hidden files stay
    // out.
    QDir dir(directory);
    dir.setNameFilters({QStringLiteral("*.sav")});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    QStringList names;
    for (const QFileInfo &info : dir.entryInfoList()) {
        // Drops the files Windows marks as its own, which the filter lets through.
        if (info.isFile() && !isSystemFile(info))
            names.append(info.fileName());
    }
    return names;
}

QList<Volume> volumes()
{
    QList<Volume> found;
#ifdef Q_OS_WIN
    // Each drive is listed with its volume label.
    for (const QFileInfo &drive : QDir::drives())
        found.append({drive.absoluteFilePath(), QStorageInfo(drive.absoluteFilePath()).name()});
#else
    // The root comes first, with no name; volumes that are invalid, not ready, not a folder or the
    // root again are skipped.
    const QString root = QDir::rootPath();
    found.append({root, {}});
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && volume.rootPath() != root
            && QFileInfo(volume.rootPath()).isDir())
            found.append({volume.rootPath(), volume.name()});
    }
#endif
    return found;
}

QString volumeRootOf(const QString &path, const QList<Volume> &volumes)
{
    // Compared as the lists show paths, so that "/media/usb" does not hold "/media/usb2".
    const QString clean = cleanDirectory(path);
    QString best;
    // The longest root that holds the path wins: for "/media/usb/x" with "/" and "/media/usb",
    // "/media/usb" is chosen.
    qsizetype bestLength = -1;
    for (const Volume &volume : volumes) {
        const QString root = cleanDirectory(volume.rootPath);
        const bool holds
            = clean == root
              || clean.startsWith(root.endsWith(u'/') ? root : root + u'/',
                                  PlatformFile::fileNamesIgnoreCase() ? Qt::CaseInsensitive
                                                                      : Qt::CaseSensitive);
        if (holds && root.size() > bestLength) {
            // The volume's own root path is returned, not the cleaned one; with no volume holding
            // the path the result is empty.
            best = volume.rootPath;
            bestLength = root.size();
        }
    }
    return best;
}

} // namespace FileBrowsing
