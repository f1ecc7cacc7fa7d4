#pragma once

#include <QDialog>
#include <QString>

class QTableWidget;

// How the user names a place: a backup target, a backup to restore. Tests answer in its place.
class BackupPlaces {
public:
    virtual ~BackupPlaces() = default;
    // A folder or .zip to back up to, proposed under `suggestedName`; empty when cancelled.
    virtual QString BackupTarget(QWidget* parent, const QString& suggestedName) = 0;
    // A backup folder (or, with `zip`, a .zip file) to restore from; empty when cancelled.
    virtual QString RestoreSource(QWidget* parent, bool zip) = 0;
};

// The file dialogs.
class FileDialogPlaces final : public BackupPlaces {
public:
    QString BackupTarget(QWidget* parent, const QString& suggestedName) override;
    QString RestoreSource(QWidget* parent, bool zip) override;
};

// 恢复数据: the automatic backups with their date, record counts and last record date, and
// the choice of another backup folder or .zip.
class RestoreWindow final : public QDialog {
    Q_OBJECT
public:
    RestoreWindow(const QString& base, BackupPlaces& places, QWidget* parent = nullptr);

signals:
    void restoreRequested(const QString& source);

private:
    void RestoreSelected();
    void RestoreOther(bool zip);

    BackupPlaces& places_;
    QTableWidget* list_ = nullptr;
};
