/*
 * Makes at most one backup folder a day and thins out the older ones. RunDailyBackup takes the
 * lock, clears leftovers, and returns early when today's folder exists or the latest manifest
 * still matches the data files; otherwise it writes the new folder and only then removes the days
 * DailyBackupsToRemove names. The folders and their manifests are the only lasting state, read
 * again on each run. Removal considers only folders that pass IsOurBackup, while listing asks just
 * for a fitting name and a readable manifest.
 */
#include "backup/daily_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <set>

#include "backup/backup_folder.h"
#include "backup/durable_files.h"

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
constexpr int kKeptDays = 14;
constexpr int kKeptMonths = 12;
constexpr int kLockWaitMs = 30000;

QDate DayOfName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern fixes the shape and fromString refuses days that do not exist: 2024-02-30
    // matches the pattern yet gives an invalid QDate, which callers take as not a daily name.
    return pattern.match(name).hasMatch() ? QDate::fromString(name, kDayFormat) : QDate();
}

bool IsBeforeRestoreName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^恢复前-\\d{8}-\\d{6}(-\\d+)?$"));
    return pattern.match(name).hasMatch();
}

// A folder this program made: a readable manifest and nothing but the files a backup holds.
bool IsOurBackup(const QString& folder)
{
    if (!ReadManifest(folder))
        return false;
    // Hidden and System bring up dot files, broken links and special files too, so that a foreign
    // entry of such a kind keeps the folder from being taken for ours and removed.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        bool ours = entry.fileName() == ManifestName();
        for (const DataFile& file : DataFiles())
            ours = ours || entry.fileName() == file.name;
        // isFile() follows links, so a link to a regular file has to be refused separately.
        if (!ours || entry.isSymLink() || !entry.isFile())
            return false;
    }
    return true;
}

std::vector<QDate> DailyDays(const QString& root)
{
    std::vector<QDate> days;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (const QDate day = DayOfName(name); day.isValid() && IsOurBackup(root + u'/' + name))
            days.push_back(day);
    // RunDailyBackup takes back() as the latest day, so the order must be ascending.
    std::sort(days.begin(), days.end());
    return days;
}

bool Unchanged(const QString& base, const BackupManifest& latest)
{
    // states[i] belongs to DataFiles()[i], so both must keep the same order. A file that is gone
    // gives no state and so differs from a recorded one.
    for (size_t i = 0; i < DataFiles().size(); ++i)
        if (CurrentFileState(DataFilePath(base, DataFiles()[i])) != latest.states[i])
            return false;
    return true;
}

bool NoDataFile(const QString& base)
{
    for (const DataFile& file : DataFiles())
        if (QFileInfo::exists(DataFilePath(base, file)))
            return false;
    return true;
}

void RemoveUnfinished(const QString& root)
{
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (IsUnfinishedName(name))
            RemoveFolder(root + u'/' + name);
}

// A backup being removed first loses its name, so that a removal cut short never leaves a
// folder that looks complete; what is left is cleared with the unfinished folders.
void RemoveBackup(const QString& folder)
{
    // A leftover under the unfinished name is cleared first, because rename cannot replace a
    // folder that has entries. If the clearing or the rename fails, the backup stays whole under
    // its own name.
    const QString unnamed = UnfinishedNameOf(folder);
    if (RemoveFolder(unnamed) &&
        std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(unnamed).constData()) == 0)
        RemoveFolder(unnamed);
}

} // namespace

std::vector<QDate> DailyBackupsToRemove(std::vector<QDate> days, const QDate& today)
{
    std::sort(days.begin(), days.end());
    // With fewer than 14 days the minimum keeps the iterator inside the vector, and all of them
    // are kept.
    std::set<QDate> kept(days.end() - std::min<qsizetype>(kKeptDays, qsizetype(days.size())), days.end());
    // The current month is one of the 12, hence 11 back: for 2024-03-15 the first kept month
    // starts on 2023-04-01.
    const QDate firstKeptMonth = QDate(today.year(), today.month(), 1).addMonths(-(kKeptMonths - 1));
    std::set<std::pair<int, int>> monthsSeen;
    // Ascending order makes the first insert for a month its earliest backup; later days find the
    // pair already there.
    for (const QDate& day : days)
        if (day >= firstKeptMonth && monthsSeen.insert({day.year(), day.month()}).second)
            kept.insert(day);
    std::vector<QDate> removed;
    std::copy_if(days.begin(), days.end(), std::back_inserter(removed), [&](const QDate& d) { return !kept.count(d); });
    return removed;
}

Outcome<DailyDone> RunDailyBackup(const QString& base, const QDateTime& now, const std::atomic_bool* stop)
{
    const QString root = BackupFolderOf(base);
    const QString folder = root + u'/' + now.date().toString(kDayFormat);
    if (NoDataFile(base))
        return DailyDone{DailyKind::Nothing, folder};
    if (!MakeFolders(root))
        return FailureReason{QStringLiteral("无法建立备份文件夹 %1（没有权限？）").arg(root)};
    // One process at a time writes into backup/, so a hidden unfinished folder found under the
    // lock is left over from a backup that was interrupted.
    QLockFile lock(root + QStringLiteral("/.lock"));
    // A folder that cannot be written fails at once; only a lock held elsewhere is waited for.
    if (!lock.tryLock(0) && (lock.error() != QLockFile::LockFailedError || !lock.tryLock(kLockWaitMs)))
        return FailureReason{lock.error() == QLockFile::LockFailedError
                                 ? QStringLiteral("备份文件夹 %1 被另一个程序占用").arg(root)
                                 : QStringLiteral("无法在备份文件夹 %1 里写入（没有权限或是只读的）").arg(root)};
    RemoveUnfinished(root);
    // exists() follows links and is false for a dangling one, so the link test keeps that name
    // from counting as free.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
        if (!IsOurBackup(folder))
            return FailureReason{QStringLiteral("%1 不是青禾账本的备份，没有改动它").arg(folder)};
        return DailyDone{DailyKind::AlreadyToday, folder};
    }
    const std::vector<QDate> days = DailyDays(root);
    if (!days.empty()) {
        const auto latest = ReadManifest(root + u'/' + days.back().toString(kDayFormat));
        if (latest && Unchanged(base, *latest))
            return DailyDone{DailyKind::Unchanged, folder};
    }
    if (const Outcome<BackupManifest> written = WriteBackupFolder(base, folder, now, stop); !written)
        return FailureReason{written.Reason()};
    // Reached only after a successful write. The new day counts among the 14, so with 14 earlier
    // days the oldest goes, unless it is the first of its month within the 12 months.
    std::vector<QDate> withNew = days;
    withNew.push_back(now.date());
    for (const QDate& day : DailyBackupsToRemove(withNew, now.date()))
        RemoveBackup(root + u'/' + day.toString(kDayFormat));
    return DailyDone{DailyKind::Made, folder};
}

std::vector<ListedBackup> ListAutomaticBackups(const QString& base)
{
    const QString root = BackupFolderOf(base);
    std::vector<ListedBackup> listed;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!DayOfName(name).isValid() && !IsBeforeRestoreName(name))
            continue;
        if (auto manifest = ReadManifest(root + u'/' + name))
            listed.push_back({root + u'/' + name, name, *manifest});
    }
    std::sort(listed.begin(), listed.end(), [](const ListedBackup& a, const ListedBackup& b) {
        return a.manifest.made != b.manifest.made ? a.manifest.made > b.manifest.made : a.name > b.name;
    });
    return listed;
}

QString BeforeRestoreName(const QDateTime& now)
{
    return QStringLiteral("恢复前-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}
