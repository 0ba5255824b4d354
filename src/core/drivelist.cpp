/*
 * Qt list model of drives in two blocks: volumes first, then prefix drives, whose rows are offset
 * by the volume count. setVolumes replaces the volumes wholesale, while setPrefixDrives updates
 * prefix rows in runs by removing changed drives and inserting new ones, so unchanged rows survive
 * in views. hold and letGo defer prefix updates: while held only the latest list is kept, and
 * letGo applies it. Each root also remembers the last directory shown under it, for folderToShow.
 */
#include "drivelist.h"

#include <QDir>
#include <QSet>

DriveList::DriveList(QObject *parent)
    : QAbstractListModel(parent)
{}

int DriveList::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has children; it holds both blocks.
    return parent.isValid() ? 0 : int(m_volumes.size() + m_prefixDrives.size());
}

QVariant DriveList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    // Rows below the volume count are volumes; the rest index m_prefixDrives after subtracting
    // that count.
    const bool volume = row < m_volumes.size();
    switch (role) {
    case Qt::DisplayRole:
        return volume ? volumeText(m_volumes[row]) : m_prefixDrives[row - m_volumes.size()].name;
    case RootRole:
        return rootAt(row);
    default:
        return {};
    }
}

void DriveList::setVolumes(const QList<FileBrowsing::Volume> &volumes)
{
    // Old rows are removed and new ones inserted in two signalled steps; an empty list leaves only
    // the prefix drives.
    if (!m_volumes.isEmpty()) {
        beginRemoveRows({}, 0, int(m_volumes.size()) - 1);
        m_volumes.clear();
        endRemoveRows();
    }
    if (volumes.isEmpty())
        return;
    beginInsertRows({}, 0, int(volumes.size()) - 1);
    m_volumes = volumes;
    endInsertRows();
}

void DriveList::setLabel(const QString &root, const QString &label)
{
    for (int row = 0; row < m_volumes.size(); ++row) {
        // Every volume with that root is updated, and dataChanged is emitted only when its label
        // actually differs.
        if (m_volumes[row].rootPath == root && m_volumes[row].label != label) {
            m_volumes[row].label = label;
            emit dataChanged(index(row), index(row), {Qt::DisplayRole});
        }
    }
}

void DriveList::setPrefixDrives(const QList<SavePlaces::Drive> &drives)
{
    if (m_held) {
        // While held, each new list overwrites the one waiting, so only the last is applied.
        m_waiting = drives;
        return;
    }
    if (drives == m_prefixDrives)
        return;
    QHash<QString, QString> nameByRoot;
    nameByRoot.reserve(drives.size());
    // With duplicate roots in drives, insert keeps the last name seen.
    for (const SavePlaces::Drive &drive : drives)
        nameByRoot.insert(drive.root, drive.name);
    // Removal runs first, so insertNewPrefixDrives sees only drives that are kept unchanged, in
    // their old order.
    removeChangedPrefixDrives(nameByRoot);
    insertNewPrefixDrives(drives);
}

// Removes, a run of rows at a time, the drives that have gone or been named anew: a drive named
// anew may stand elsewhere in the order, and joins again where it does.
void DriveList::removeChangedPrefixDrives(const QHash<QString, QString> &nameByRoot)
{
    const int first = int(m_volumes.size());
    const auto changed = [&](const SavePlaces::Drive &drive) {
        const auto found = nameByRoot.constFind(drive.root);
        return found == nameByRoot.cend() || *found != drive.name;
    };
    // Scanning from the end means removing a run does not shift the indexes still to be examined;
    // each run of changed drives costs one remove signal.
    for (qsizetype end = m_prefixDrives.size(); end > 0;) {
        if (!changed(m_prefixDrives[end - 1])) {
            --end;
            continue;
        }
        qsizetype start = end - 1;
        while (start > 0 && changed(m_prefixDrives[start - 1]))
            --start;
        beginRemoveRows({}, first + int(start), first + int(end) - 1);
        m_prefixDrives.remove(start, end - start);
        endRemoveRows();
        end = start;
    }
}

// Inserts the drives that are not listed yet, a run of rows at a time, where they stand in the
// order. The drives listed keep their order among themselves: only new names move anything.
void DriveList::insertNewPrefixDrives(const QList<SavePlaces::Drive> &drives)
{
    const int first = int(m_volumes.size());
    QSet<QString> listed;
    listed.reserve(m_prefixDrives.size());
    for (const SavePlaces::Drive &drive : std::as_const(m_prefixDrives))
        listed.insert(drive.root);
    qsizetype at = 0;
    for (qsizetype next = 0; next < drives.size();) {
        // Both lists are walked together: equal roots advance both, otherwise the unlisted drives
        // ahead are gathered into one run and inserted at position at.
        if (at < m_prefixDrives.size() && m_prefixDrives[at].root == drives[next].root) {
            ++at;
            ++next;
            continue;
        }
        const qsizetype start = next;
        while (next < drives.size() && !listed.contains(drives[next].root))
            ++next;
        if (next == start)
            break; // a listed drive out of its place: the order changed, see below
        beginInsertRows({}, first + int(at), first + int(at + next - start) - 1);
        // Placeholders are inserted and then overwritten, so the rows hold their data by the time
        // endInsertRows is signalled.
        m_prefixDrives.insert(at, next - start, SavePlaces::Drive{});
        std::copy(drives.cbegin() + start, drives.cbegin() + next, m_prefixDrives.begin() + at);
        endInsertRows();
        at += next - start;
    }
    // Whole drives are compared, names included; any mismatch left over leads to the full relaying
    // below.
    if (m_prefixDrives == drives)
        return;
    // The finder orders the drives by their names alone, so this is not expected; should it happen,
    // the list is laid anew rather than left out of order.
    if (!m_prefixDrives.isEmpty()) {
        beginRemoveRows({}, first, first + int(m_prefixDrives.size()) - 1);
        m_prefixDrives.clear();
        endRemoveRows();
    }
    if (!drives.isEmpty()) {
        beginInsertRows({}, first, first + int(drives.size()) - 1);
        m_prefixDrives = drives;
        endInsertRows();
    }
}

// Returns the root of the known drive holding directory; otherwise it adds that directory's root
// as an unlabelled volume at row 0, which shifts every other row down by one.
QString DriveList::addDriveHolding(const QString &directory)
{
    QString root = rootHolding(directory);
    if (!root.isEmpty())
        return root;
    root = FileBrowsing::rootOfPath(directory);
    beginInsertRows({}, 0, 0);
    m_volumes.prepend({root, {}});
    endInsertRows();
    return root;
}

void DriveList::hold()
{
    m_held = true;
}

void DriveList::letGo()
{
    m_held = false;
    // m_held is cleared and m_waiting emptied before the call, so setPrefixDrives applies the list
    // instead of storing it again.
    if (std::optional<QList<SavePlaces::Drive>> waiting = std::exchange(m_waiting, std::nullopt))
        setPrefixDrives(*waiting);
}

int DriveList::rowOf(const QString &root) const
{
    // Volumes are searched first, so a root present in both blocks gives its volume row; -1 means
    // absent.
    for (int row = 0; row < m_volumes.size(); ++row) {
        if (m_volumes[row].rootPath == root)
            return row;
    }
    for (int row = 0; row < m_prefixDrives.size(); ++row) {
        if (m_prefixDrives[row].root == root)
            return int(m_volumes.size()) + row;
    }
    return -1;
}

QString DriveList::rootAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return row < m_volumes.size() ? m_volumes[row].rootPath
                                  : m_prefixDrives[row - m_volumes.size()].root;
}

QString DriveList::rootHolding(const QString &path) const
{
    // everyDrive lets the lookup consider prefix drives as well as volumes.
    return FileBrowsing::volumeRootOf(path, everyDrive());
}

bool DriveList::isPrefixDrive(const QString &root) const
{
    return std::any_of(m_prefixDrives.cbegin(), m_prefixDrives.cend(),
                       [&root](const SavePlaces::Drive &drive) { return drive.root == root; });
}

void DriveList::setShown(const QString &directory)
{
    // Only the latest directory per root is kept; folderToShow falls back to the root itself when
    // none was recorded.
    m_lastShown.insert(rootHolding(directory), directory);
}

QString DriveList::folderToShow(const QString &root) const
{
    return m_lastShown.value(root, root);
}

QString DriveList::volumeText(const FileBrowsing::Volume &volume) const
{
    // Native separators make a root read as "C:\" on Windows, and a label is appended in brackets.
    const QString root = QDir::toNativeSeparators(volume.rootPath);
    return volume.label.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, volume.label);
}

QList<FileBrowsing::Volume> DriveList::everyDrive() const
{
    QList<FileBrowsing::Volume> drives = m_volumes;
    // Prefix drives join as label-less volumes after the real ones.
    for (const SavePlaces::Drive &drive : m_prefixDrives)
        drives.append({drive.root, {}});
    return drives;
}
