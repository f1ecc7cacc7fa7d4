/*
 * Drives backups and restores from the window. A backup is one task: pick a target, write it, tell
 * the result. A restore takes two tasks with a question between them: RestoreFrom prepares and
 * checks the copies, AskAndCommit asks the user and then commits. Results travel from a task to
 * its `done` through shared pointers, and each path that got past its first checks ends in
 * requestEnded.
 */
#include "backup_window/backup_actions.h"

#include <QWidget>

#include "backup/backup_folder.h"
#include "backup/backup_manifest.h"
#include "backup/backup_zip.h"
#include "backup/checked_restore.h"
#include "backup/restore_question.h"
#include "history/restore_change.h"
#include "screen/dialogs.h"
#include "store/ledger_files.h"

namespace {

const QString kBackupTitle = QStringLiteral("备份数据");
const QString kRestoreTitle = QStringLiteral("恢复数据");

} // namespace

// work_ is declared after runner_ and so is destroyed first: its destructor waits for a task that
// may itself be inside runner_.Wait(), which needs runner_ alive. Keep that order.
BackupActions::BackupActions(QWidget* window, Dialogs& dialogs, Clock clock, AfterRestore afterRestore)
    : QObject(window), window_(window), dialogs_(dialogs), clock_(std::move(clock)),
      afterRestore_(std::move(afterRestore)), work_(window)
{
    connect(&work_, &BackgroundWork::busyChanged, this, &BackupActions::busyChanged);
    connect(&runner_, &DailyBackupRunner::finished, this, [this](const QString& failure) {
        if (!failure.isEmpty())
            emit dailyBackupFailed(failure);
    });
}

void BackupActions::StartDailyBackup() { runner_.Start(BaseDirectory(), clock_()); }

void BackupActions::BackUp()
{
    if (work_.Running())
        return;
    // Read once, so the suggested name and the backup itself carry the same time even if the file
    // dialog stays open for long.
    const QDateTime now = clock_();
    const QString target = places_->BackupTarget(window_, DefaultBackupName(now));
    if (target.isEmpty())
        return;
    const QString base = BaseDirectory();
    // Shared because both closures outlive this function. The task writes them on its thread;
    // `done` reads them only after Finish has joined that thread, so they need no lock.
    auto error = std::make_shared<QString>();
    auto made = std::make_shared<bool>(false);
    work_.Run(
        QStringLiteral("正在备份…"), true,
        [this, base, target, now, error, made](const std::atomic_bool& stop) {
            const BackupProgress progress = [this](int done, int total) { work_.Report(done, total); };
            // The ending of the path alone picks the format: "a.ZIP" gives a zip file, "a" a
            // folder.
            const Outcome<BackupManifest> written = target.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)
                                                        ? WriteBackupZip(base, target, now, &stop, progress)
                                                        : WriteBackupFolder(base, target, now, &stop, progress);
            *made = written.Done();
            *error = written.Reason();
        },
        [this, target, error, made](bool cancelled) {
            // The result is looked at before the cancel: a cancel that came too late to stop the
            // backup is still told as a success, and one that did stop it gets no message.
            if (*made)
                dialogs_.Tell(QStringLiteral("数据已备份到 %1").arg(target), MessageIcon::Information, kBackupTitle);
            else if (!cancelled)
                dialogs_.Tell(QStringLiteral("备份失败：%1").arg(*error), MessageIcon::Error, kBackupTitle);
            emit requestEnded();
        });
}

void BackupActions::ChooseRestore()
{
    auto* window = new RestoreWindow(BaseDirectory(), *places_, window_);
    connect(window, &RestoreWindow::restoreRequested, this, &BackupActions::RestoreFrom);
    // Returns at once. The window deletes itself when closed, so no pointer to it is kept.
    window->open();
}

void BackupActions::RestoreFrom(const QString& source)
{
    if (work_.Running())
        return;
    const QString base = BaseDirectory();
    auto error = std::make_shared<QString>();
    // Two layers: the outer pointer is the slot both closures see, the inner one owns the prepared
    // restore and stays null when preparing fails or is cancelled.
    auto prepared = std::make_shared<std::shared_ptr<PreparedRestore>>();
    work_.Run(
        QStringLiteral("正在检查备份…"), true,
        [this, base, source, error, prepared](const std::atomic_bool& stop) {
            // The day's backup reads the files that are about to be replaced; it ends first.
            runner_.Wait();
            if (stop)
                return;
            Outcome<std::unique_ptr<PreparedRestore>> made = PreparedRestore::Prepare(base, source);
            if (made)
                *prepared = made.Take();
            else
                *error = made.Reason();
        },
        [this, source, error, prepared](bool cancelled) {
            // A cancelled restore drops its checked copies; no data file was touched.
            if (cancelled) {
                // Dropped by hand before requestEnded, so that listeners find the prepared restore
                // already gone.
                prepared->reset();
                emit requestEnded();
                return;
            }
            if (!*prepared) {
                dialogs_.Tell(QStringLiteral("不能恢复：%1\n现有的数据没有改动。").arg(*error), MessageIcon::Error,
                              kRestoreTitle);
                emit requestEnded();
                return;
            }
            // Runs inside `done`, when work_ is no longer running, so the second Run is accepted.
            // Ownership moves along with the call.
            AskAndCommit(std::move(*prepared), source);
        });
}

void BackupActions::AskAndCommit(std::shared_ptr<PreparedRestore> restore, const QString& source)
{
    // The current files are read afresh here, so the question shows their state after the day's
    // backup and the checks have ended.
    const QString question = RestoreQuestion(CurrentContents(BaseDirectory()), restore->Contents());
    if (!dialogs_.AskBeforeDestroying(question, kRestoreTitle)) {
        restore.reset();
        emit requestEnded();
        return;
    }
    auto error = std::make_shared<QString>();
    auto kept = std::make_shared<QString>();
    auto restored = std::make_shared<bool>(false);
    // Filled in by Commit on the worker thread and used for the undo change once the restore has
    // succeeded.
    auto states = std::make_shared<RestoreStates>();
    const QDateTime now = clock_();
    // The files change all together or not at all, so the last step offers no 取消.
    work_.Run(
        QStringLiteral("正在恢复…"), false,
        [restore, now, error, kept, restored, states](const std::atomic_bool&) {
            const Outcome<QString> committed = restore->Commit(now, states.get());
            *restored = committed.Done();
            if (committed)
                *kept = *committed;
            else
                *error = committed.Reason();
        },
        [this, restore, source, error, kept, restored, states](bool) {
            // The cancel argument is ignored, since Commit gets no stop flag; `restored` alone
            // decides what is told.
            if (!*restored) {
                dialogs_.Tell(QStringLiteral("恢复失败：%1").arg(*error), MessageIcon::Error, kRestoreTitle);
            } else {
                // Called before the message, so the undo is recorded and the restored files are
                // shown by the time the user reads it.
                afterRestore_(
                    RestoreMade(BaseDirectory(), *kept, std::move(states->left), RestoreDescription(source), clock_));
                dialogs_.Tell(QStringLiteral("数据已恢复。原来的数据保存在 %1").arg(*kept), MessageIcon::Information,
                              kRestoreTitle);
            }
            emit requestEnded();
        });
}
