// backup_crash_worker backup BASE DAY | restore BASE SOURCE: one daily backup (for the day DAY
// days after 2026-01-01) or one restore, to be killed at a random moment. Writes "start" first.

#include <QCoreApplication>

#include <cstdio>

#include "backup/checked_restore.h"
#include "backup/daily_backup.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString base = QString::fromLocal8Bit(argv[2]);
    const QByteArray what(argv[1]);
    std::printf("start\n");
    std::fflush(stdout);
    const QDateTime now(QDate(2026, 1, 1).addDays(QByteArray(argv[3]).toInt()), QTime(8, 0));
    if (what == "backup")
        return RunDailyBackup(base, now).outcome == DailyOutcome::Made ? 0 : 1;
    QString error;
    QString kept;
    const auto restore = PreparedRestore::Prepare(base, QString::fromLocal8Bit(argv[3]), &error);
    return restore && restore->Commit(QDateTime::currentDateTime(), &kept, &error) ? 0 : 1;
}
