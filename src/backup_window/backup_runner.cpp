/*
 * Runs one backup at a time on a low-priority thread and reports its end through a signal queued
 * to the GUI thread. Start does nothing while a backup runs.
 */
#include "backup_window/backup_runner.h"

#include <QThread>

#include "backup/daily_backup.h"

DailyBackupRunner::DailyBackupRunner(QObject* parent) : QObject(parent) {}

DailyBackupRunner::~DailyBackupRunner()
{
    stop_ = true;
    Wait();
}

void DailyBackupRunner::Start(const QString& base, const QDateTime& now)
{
    if (Running())
        return;
    // Joins the earlier thread, if there was one, before reset destroys it; a QThread must not be
    // destroyed while running.
    Wait();
    thread_.reset(QThread::create([this, base, now] {
        const Outcome<DailyDone> done = RunDailyBackup(base, now, &stop_);
        const QString failure = done ? QString() : done.Reason();
        QMetaObject::invokeMethod(
            this, [this, failure] { emit finished(failure); }, Qt::QueuedConnection);
    }));
    thread_->setObjectName(QStringLiteral("daily backup"));
    thread_->start(QThread::LowPriority);
}

bool DailyBackupRunner::Running() const { return thread_ && thread_->isRunning(); }

void DailyBackupRunner::Wait()
{
    if (thread_)
        thread_->wait();
}
