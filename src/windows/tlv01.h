#pragma once

#include "filebrowsing.h"
#include "tlvwindow.h"
#include "wineprefixes.h"

#include <QHash>
#include <QSet>

#include <optional>

QT_BEGIN_NAMESPACE
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QTimer;
QT_END_NAMESPACE

struct TLV_M;

// The start window: choose a drive, a directory and a save, see its full path and confirm it.
class TLV01 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV01(TLV_M &module, QWidget *parent = nullptr);

    // The directory the directory list stands in; empty until the first listing has arrived.
    QString currentDirectory() const { return m_directory; }

    // Whether a drive or folder is being listed; the lists show the previous one meanwhile.
    bool isListing() const { return m_pending.has_value(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void Command1_Click();
    void Command2_Click();

private:
    // What a listing under way was asked for, so that its answer (or its silence) is put right.
    enum class Asked { Start, Drive, Folder };
    struct PendingListing
    {
        quint64 number = 0;
        Asked asked = Asked::Folder;
        QString directory;
        int driveIndex = -1;
    };

    void fillDrives();
    void askDriveLabels();
    void findWinePrefixes();
    void lookInSteamLibraries(const QStringList &libraries,
                              const QHash<quint32, QString> &shortcutNames);
    void addPrefixDrives(const QList<WinePrefixes::Prefix> &prefixes);
    void listStartDirectory();
    void startListing(Asked asked, const QString &directory, const QString &fallback,
                      int driveIndex);
    void listReached(quint64 number, const QString &directory, const QString &why);
    void showListing(const FileBrowsing::Listing &listing, const QString &why);
    void listingTimedOut();
    void abandonListing();
    void selectShownDrive();
    int driveIndexOf(const QString &directory);
    void openDirectoryEntry(QListWidgetItem *item);

    TLV_M &m_module;
    QList<FileBrowsing::Volume> m_volumes;
    QString m_directory;
    QList<FileBrowsing::ListedSave> m_saves;
    int m_driveIndex = -1;
    QHash<QString, QString> m_lastDirectoryOnDrive;
    QSet<QString> m_steamLibrariesAsked;
    bool m_drivesAskedFurther = false; // the drives' names and the prefixes' drives
    // Each listing gets the next number; an answer that is not the latest one asked is dropped.
    quint64 m_listingNumber = 0;
    std::optional<PendingListing> m_pending;
    QTimer *m_listingDeadline;

    QLabel *Label1;
    QComboBox *Drive1;
    QListWidget *Dir1;
    QListWidget *File1;
    QLabel *Label2;
    QLabel *Label4;
    QLabel *Label3;
    QPushButton *Command1;
    QPushButton *Command2;
};
