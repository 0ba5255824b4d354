#pragma once

#include "filebrowsing.h"
#include "saveplaces.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The drives the file selection window offers, as the list model its drop-down list shows: first
// the mount points (drive letters on Windows) in the system's order, with a place that none of
// them holds before them, then the Wine prefixes' drives in the order the prefix finder gives.
// It knows the folder last shown on each drive and which drive holds a path.
//
// New prefix drives come in batches: each batch changes only the rows that changed, in runs, so
// that thousands of prefixes cost the window one change per run. While held (as while the drop-down
// list is open under the user's pointer), no row moves: a batch that comes meanwhile waits until
// it is let go.
class DriveList final : public QAbstractListModel
{
    Q_OBJECT

public:
    // The drive's root, as the data of its row.
    static constexpr int RootRole = Qt::UserRole;

    explicit DriveList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The mount points, read once when the window opens; their labels follow as each answers.
    void setVolumes(const QList<FileBrowsing::Volume> &volumes);
    void setLabel(const QString &root, const QString &label);
    // The prefixes' drives as the finder now gives them, in its order.
    void setPrefixDrives(const QList<SavePlaces::Drive> &drives);
    // The root of the drive that holds the directory; where no drive does (a network share the
    // program was started in), a drive for its root joins the list first.
    QString addDriveHolding(const QString &directory);

    void hold();
    void letGo();

    int rowOf(const QString &root) const;
    QString rootAt(int row) const;
    // The root of the listed drive that holds the path, or nothing.
    QString rootHolding(const QString &path) const;
    bool isPrefixDrive(const QString &root) const;
    int prefixDriveCount() const { return int(m_prefixDrives.size()); }

    // Remembers the directory as the one last shown on the drive that holds it.
    void setShown(const QString &directory);
    // The folder to show when the drive is chosen: the one last shown on it, or its root.
    QString folderToShow(const QString &root) const;

private:
    void removeChangedPrefixDrives(const QHash<QString, QString> &nameByRoot);
    void insertNewPrefixDrives(const QList<SavePlaces::Drive> &drives);
    QString volumeText(const FileBrowsing::Volume &volume) const;
    QList<FileBrowsing::Volume> everyDrive() const;

    QList<FileBrowsing::Volume> m_volumes;
    QList<SavePlaces::Drive> m_prefixDrives;
    QHash<QString, QString> m_lastShown; // by drive root
    bool m_held = false;
    std::optional<QList<SavePlaces::Drive>> m_waiting; // the batch that came while held
};
