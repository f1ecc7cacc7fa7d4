#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "backup_window/background_work.h"
#include "backup_window/backup_runner.h"
#include "backup_window/backup_window.h"
#include "base/clock.h"
#include "history/change.h"

class Dialogs;
class PreparedRestore;
class QWidget;

// 文件(F) → 备份数据… and 恢复数据…, and the day's automatic backup, for the base directory.
class BackupActions final : public QObject {
    Q_OBJECT
public:
    // After a restore, `afterRestore` records its undo and shows the restored files on the open page.
    using AfterRestore = std::function<void(std::unique_ptr<UndoableChange> undo)>;
    BackupActions(QWidget* window, Dialogs& dialogs, Clock clock, AfterRestore afterRestore);

    void SetPlaces(BackupPlaces* places) { places_ = places ? places : &fileDialogs_; }
    // Starts the day's backup off the GUI thread; a failure comes once through dailyBackupFailed.
    void StartDailyBackup();
    DailyBackupRunner& DailyRunner() { return runner_; }

    // Both run on a thread under a progress bar; a cancel leaves every file as it was.
    void BackUp();
    void ChooseRestore();
    void RestoreFrom(const QString& source);

signals:
    void dailyBackupFailed(const QString& message);
    // A backup or restore on request runs: nothing else may change the files meanwhile.
    void busyChanged(bool busy);
    // A backup or restore on request ended, done, failed or cancelled, and its message was shown.
    void requestEnded();

private:
    void AskAndCommit(std::shared_ptr<PreparedRestore> restore, const QString& source);

    QWidget* window_;
    Dialogs& dialogs_;
    Clock clock_;
    AfterRestore afterRestore_;
    FileDialogPlaces fileDialogs_;
    BackupPlaces* places_ = &fileDialogs_;
    DailyBackupRunner runner_;
    BackgroundWork work_;
};
