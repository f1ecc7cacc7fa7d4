/*
 * Copies the program's data files into a backup folder that gets its final name only when
 * complete. WriteBackupFolder works in a dot-named folder beside the target, copies and checks one
 * file at a time, adds the manifest and then renames the folder. A failure or a stop before the
 * rename removes the unfinished folder and returns the reason.
 */
#include "backup/backup_folder.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

#include "backup/durable_files.h"

namespace {

const QString kUnfinishedEnding = QStringLiteral(".unfinished");

} // namespace

QString UnfinishedNameOf(const QString& target)
{
    // A target X becomes .X.unfinished in the same folder, the form IsUnfinishedName recognises.
    return FolderOfPath(target) + QStringLiteral("/.") + QFileInfo(target).fileName() + kUnfinishedEnding;
}

bool IsUnfinishedName(const QString& folderName)
{
    return folderName.startsWith(u'.') && folderName.endsWith(kUnfinishedEnding);
}

QString DefaultBackupName(const QDateTime& now)
{
    // Exact to the minute, so a second backup within it in the same place gets the same name and
    // is refused as existing.
    return QStringLiteral("青禾账本备份-") + now.toString(QStringLiteral("yyyyMMdd-HHmm"));
}

Outcome<BackupManifest> WriteBackupFolder(const QString& base, const QString& target, const QDateTime& now,
                                          const std::atomic_bool* stop, const BackupProgress& progress)
{
    if (QFileInfo::exists(target))
        return FailureReason{QStringLiteral("%1 已存在").arg(target)};
    const QString unfinished = UnfinishedNameOf(target);
    // Leftovers of an interrupted run go first, so old files cannot mix with the new copies.
    if (!RemoveFolder(unfinished) || !MakeFolders(unfinished))
        return FailureReason{QStringLiteral("无法建立文件夹 %1（没有权限或磁盘已满？）").arg(unfinished)};
    QString error;
    BackupManifest manifest;
    manifest.made = now;
    std::vector<size_t> present; // not made yet: the backup holds it as missing
    for (size_t i = 0; i < DataFiles().size(); ++i)
        if (DataFiles()[i].required || QFileInfo::exists(DataFilePath(base, DataFiles()[i])))
            present.push_back(i);
    bool complete = true;
    for (size_t step = 0; step < present.size() && complete; ++step) {
        const size_t i = present[step];
        const DataFile& file = DataFiles()[i];
        const QString copy = unfinished + u'/' + file.name;
        const QString current = DataFilePath(base, file);
        std::optional<FileState> state;
        if (Outcome<FileState> copied = CopyLiveFile(current, copy, stop))
            state = copied.Take();
        else
            error = copied.Reason();
        // A stop replaces the copy's own error and skips the check.
        const bool stopped = stop && *stop;
        if (stopped)
            error = QStringLiteral("备份被中止");
        std::optional<FileSummary> contents;
        if (state && !stopped) {
            Outcome<FileSummary> checked = CheckDataFileCopy(copy, file);
            if (checked)
                contents = checked.Take();
            else
                error = checked.Reason();
        }
        complete = state && contents;
        if (complete) {
            manifest.states[i] = state;
            manifest.contents[i] = contents;
            // Counts files present, not i: with one of four skipped, progress runs from 1 of 3 to
            // 3 of 3.
            if (progress)
                progress(int(step) + 1, int(present.size()));
        }
    }
    // Catches a stop that came after the loop's last test.
    if (complete && stop && *stop) {
        error = QStringLiteral("备份被中止");
        complete = false;
    }
    if (complete)
        if (const Outcome<> written = WriteManifest(unfinished, manifest); !written) {
            error = written.Reason();
            complete = false;
        }
    // Synced before the rename, so the final name does not come ahead of the contents.
    if (complete && !(SyncFolder(unfinished) && RenameDurably(unfinished, target))) {
        error = QStringLiteral("无法完成文件夹 %1").arg(target);
        complete = false;
    }
    if (!complete) {
        RemoveFolder(unfinished);
        return FailureReason{error};
    }
    return manifest;
}
