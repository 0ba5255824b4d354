#pragma once

#include "filebrowsing.h"
#include "tlvwindow.h"

#include <QHash>

QT_BEGIN_NAMESPACE
class QComboBox;
class QListWidget;
class QListWidgetItem;
QT_END_NAMESPACE

struct TLV_M;

// The start window: choose a drive, a directory and a save, see its full path and confirm it.
class TLV01 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV01(TLV_M &module, QWidget *parent = nullptr);

    // The directory the directory list stands in.
    QString currentDirectory() const { return m_directory; }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void Command1_Click();
    void Command2_Click();

private:
    void fillDrives(const QString &start);
    bool showDirectory(const QString &directory);
    void openDirectoryEntry(QListWidgetItem *item);

    TLV_M &m_module;
    QList<FileBrowsing::Volume> m_volumes;
    QString m_directory;
    int m_driveIndex = -1;
    QHash<QString, QString> m_lastDirectoryOnDrive;

    QLabel *Label1;
    QComboBox *Drive1;
    QListWidget *Dir1;
    QListWidget *File1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *Command1;
    QPushButton *Command2;
};
