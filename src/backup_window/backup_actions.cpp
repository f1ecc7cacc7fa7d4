#include "backup_window/backup_actions.h"

#include <QApplication>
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

// A wait cursor while the files are copied and checked.
class BusyCursor final {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

BackupActions::BackupActions(QWidget* window, Dialogs& dialogs, Clock clock, AfterRestore afterRestore)
    : QObject(window), window_(window), dialogs_(dialogs), clock_(std::move(clock)),
      afterRestore_(std::move(afterRestore))
{
    connect(&runner_, &DailyBackupRunner::finished, this, [this](const QString& failure) {
        if (!failure.isEmpty())
            emit dailyBackupFailed(failure);
    });
}

void BackupActions::StartDailyBackup() { runner_.Start(BaseDirectory(), clock_()); }

void BackupActions::BackUp()
{
    const QDateTime now = clock_();
    const QString target = places_->BackupTarget(window_, DefaultBackupName(now));
    if (target.isEmpty())
        return;
    QString error;
    bool made = false;
    {
        BusyCursor busy;
        made = target.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)
                   ? bool(WriteBackupZip(BaseDirectory(), target, now, &error))
                   : bool(WriteBackupFolder(BaseDirectory(), target, now, &error));
    }
    if (made)
        dialogs_.Tell(QStringLiteral("数据已备份到 %1").arg(target), MessageIcon::Information, kBackupTitle);
    else
        dialogs_.Tell(QStringLiteral("备份失败：%1").arg(error), MessageIcon::Error, kBackupTitle);
}

void BackupActions::ChooseRestore()
{
    auto* window = new RestoreWindow(BaseDirectory(), *places_, window_);
    connect(window, &RestoreWindow::restoreRequested, this, &BackupActions::RestoreFrom);
    window->open();
}

void BackupActions::RestoreFrom(const QString& source)
{
    // The day's backup reads the files that are about to be replaced; it ends first.
    runner_.Wait();
    QString error;
    std::unique_ptr<PreparedRestore> restore;
    {
        BusyCursor busy;
        restore = PreparedRestore::Prepare(BaseDirectory(), source, &error);
    }
    if (!restore) {
        dialogs_.Tell(QStringLiteral("不能恢复：%1\n现有的数据没有改动。").arg(error), MessageIcon::Error,
                      kRestoreTitle);
        return;
    }
    const QString question = RestoreQuestion(CurrentContents(BaseDirectory()), restore->Contents());
    if (!dialogs_.AskBeforeDestroying(question, kRestoreTitle))
        return;
    QString kept;
    bool restored = false;
    RestoreStates states;
    {
        BusyCursor busy;
        restored = restore->Commit(clock_(), &kept, &error, &states);
    }
    if (!restored) {
        dialogs_.Tell(QStringLiteral("恢复失败：%1").arg(error), MessageIcon::Error, kRestoreTitle);
        return;
    }
    afterRestore_(RestoreMade(BaseDirectory(), kept, std::move(states.left), RestoreDescription(source), clock_));
    dialogs_.Tell(QStringLiteral("数据已恢复。原来的数据保存在 %1").arg(kept), MessageIcon::Information, kRestoreTitle);
}
