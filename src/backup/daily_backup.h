#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <vector>

#include "backup/backup_manifest.h"
#include "base/outcome.h"

// Nothing: the base directory holds no data file yet, so there is nothing to back up.
enum class DailyKind { Made, AlreadyToday, Unchanged, Nothing };

struct DailyDone {
    DailyKind kind = DailyKind::Nothing;
    QString folder; // the day's folder
};

// The day's automatic backup into backup/YYYY-MM-DD of the base directory: at most one a day,
// none when no data file changed since the latest daily backup, and nothing at all (not even
// backup/) while there is no data file. Once the new one is complete, older daily backups
// beyond the kept ones are removed: only folders that hold a manifest and nothing but the
// files a backup holds; any other folder in backup/ is never touched, whatever its name. A
// failure leaves every older backup as it was. Setting `stop` ends it early (when the program ends), as a failure.
Outcome<DailyDone> RunDailyBackup(const QString& base, const QDateTime& now, const std::atomic_bool* stop = nullptr);

// Of the days that have a daily backup, those to remove on `today`: all but the latest 14 and
// the first backup of each of the last 12 calendar months (this month and the 11 before it).
std::vector<QDate> DailyBackupsToRemove(std::vector<QDate> days, const QDate& today);

// A complete automatic backup: a daily one or the one a restore made of the files it replaced.
struct ListedBackup {
    QString folder;
    QString name;
    BackupManifest manifest;
};
// Newest first; folders without a readable manifest are not complete and not listed.
std::vector<ListedBackup> ListAutomaticBackups(const QString& base);

// "恢复前-YYYYMMDD-HHMMSS": the folder a restore keeps the replaced files in.
QString BeforeRestoreName(const QDateTime& now);
