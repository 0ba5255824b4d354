#pragma once

#include "mediumprogress.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the file selection window lists: drives, the directory chain and the saves in a directory.
namespace FileBrowsing {

// The path the user confirms: directory and name joined with exactly one separator, in the
// system's own notation. The name is upper-cased (letters a to z only) where file names ignore
// case, so that it still names the same file; elsewhere it is kept as stored.
QString selectedFilePath(const QString &directory, const QString &fileName, bool namesIgnoreCase);

// The directory the lists start in: the current one, when its path as text names it exactly.
// Otherwise (a directory removed since, a path longer than the system allows, for which Qt gives
// no path at all, or a name that text cannot hold) the home directory, or the root when that is
// missing too; *why then says which, in one line of Japanese.
QString startDirectory(QString *why);

// A line of the directory list: the chain from the drive's root down to the current directory
// (open), then the current directory's subdirectories (closed).
struct DirectoryEntry
{
    QString path;
    QString label;
    int depth = 0;
    bool open = false;
    bool operator==(const DirectoryEntry &) const = default;
};

// The lines with the chain starting at `root`, which the list shows as `label`: a drive that is a
// folder of another drive, as a Wine prefix's drive_c shown as "C:", starts its chain there. The
// lines are kept as they are when the chain does not pass through the root.
QList<DirectoryEntry> chainFrom(const QList<DirectoryEntry> &entries, const QString &root,
                                const QString &label);

// Empty when the directory cannot be listed; *reason then says why, in Japanese. Names that
// text cannot hold exactly are left out, so no directory is ever entered through one.
QList<DirectoryEntry> directoryEntries(const QString &directory, QString *reason);

// The regular, visible files of the directory whose names end in ".sav" in any letter case,
// sorted by name; only names that text holds exactly, so that each names the file listed.
QStringList saveFileNames(const QString &directory);

// A save as the file list offers it: its name, and the directory of the file that choosing it
// opens. That is the listed directory, or the directory's mirror in the VirtualStore where
// Windows keeps the copy that the game reads instead (see virtualStoreMirror()). A save of a
// directory with a mirror that this user may not write has no copy there yet: saving it makes
// one, as Windows does when the game writes it (see virtualStoreCopyOf()).
struct ListedSave
{
    QString name;
    QString directory;
    bool inVirtualStore = false;
    bool copiedOnSave = false;
    bool operator==(const ListedSave &) const = default;
};

// What the file selection window says under the path of a save that the game reads through the
// VirtualStore: that it is the game's copy, or that saving makes one; empty for any other save.
QString virtualStoreNote(const ListedSave &save);

// Where Windows puts what an old program without administrator rights writes below one of the
// `redirectedFolders` (Program Files, Program Files (x86), ProgramData and Windows, as the
// system's known folders give them), and reads it back from for that program: the directory's
// mirror, `localAppData`/VirtualStore followed by the directory's path without its drive. Empty
// for a directory below none of them. Paths in either notation, compared without regard to case;
// the mirror is given with '/'.
QString virtualStoreMirror(const QString &directory, const QStringList &redirectedFolders,
                           const QString &localAppData);

// The saves of the directory as the game sees them, given the names of those in the directory
// and in its mirror: a save in the mirror stands in for the one in the directory whose name is
// the same but for letter case, and those only in the mirror are listed too, all sorted by name
// as saveFileNames() sorts them.
QList<ListedSave> savesAsTheGameSees(const QString &directory, const QStringList &names,
                                     const QString &mirror, const QStringList &mirrorNames);

// What the lists show of one directory, read in one go: the directory list's lines and the saves,
// with the VirtualStore's copies where Windows has them. No lines when the directory cannot be
// listed; `reason` then says why, in Japanese.
struct Listing
{
    QString directory;
    QList<DirectoryEntry> entries;
    QList<ListedSave> saves;
    QString reason;
};

// Lists the directory, or the fallback (such as the drive's root) when the directory is gone: one
// open of the directory and one pass over its names give the directory list's lines and the saves.
// The progress, if given, hears of each answer of the medium, and that the medium has given its
// last. A medium that does not answer keeps it waiting; a large directory takes a while. Off the
// interface thread only.
Listing listDirectory(const QString &directory, const QString &fallback = {},
                      MediumProgress *progress = nullptr);

struct Volume
{
    QString rootPath;
    QString label;
};

// Drive letters on Windows; elsewhere the mounted volumes, the root first. Read from what the
// system knows without asking any medium, so every label is empty: see volumeLabel().
QList<Volume> volumes();

// The name of the volume; asks the medium, which may not answer, so never on the interface thread.
QString volumeLabel(const QString &rootPath);

// The root of the path's volume, by its text alone: "/" on POSIX; on Windows the drive ("C:/") or
// the share ("//server/share/").
QString rootOfPath(const QString &path);

// The mount points of a Linux mount table in /proc/self/mountinfo form, in the order mounted, each
// once, without the system's own pseudo filesystems (/proc, /sys, /dev, /run and the like).
QStringList mountPointsOf(const QByteArray &mountInfo);

// The root of the volume in the list that holds the path: the longest root the path lies under.
// Empty when none does.
QString volumeRootOf(const QString &path, const QList<Volume> &volumes);

} // namespace FileBrowsing
