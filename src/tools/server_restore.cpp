/*
 * Replaces the family server's records with those of a backup. The backup is checked and placed in
 * a temporary base directory, its tables are read from there into memory, and one change set
 * carries them to the server through the session's route. A ServerRestore owns that temporary
 * directory, so it has to live until Commit has read the tables. Every step before the final Apply
 * leaves the server's records alone.
 */
#include "tools/server_restore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "backup/backup_folder.h"
#include "backup/checked_restore.h"
#include "backup/daily_backup.h"
#include "base/base_paths.h"
#include "server/pg_connection.h"
#include "store/data_file_list.h"
#include "store/record_store.h"
#include "sync/server_session.h"

namespace {

// Every record of a table, each with its row id, its values in the layout's order.
std::vector<std::pair<qint64, FieldValues>> RecordsOf(const RecordTable& table, const Layout& layout)
{
    // Columns are found by field name, once for the whole table, so the file's own column order
    // does not matter. A negative position marks a field that the table lacks, which gets an empty
    // value.
    std::vector<int> columns;
    for (const Field& field : layout)
        columns.push_back(table.ColumnOf(field.name));
    std::vector<std::pair<qint64, FieldValues>> records;
    for (qint64 index = 0; index < table.Count(); ++index) {
        FieldValues values;
        for (const int column : columns)
            values.append(column < 0 ? FieldValue() : table.Value(index, column));
        records.emplace_back(table.Image()->RowId(index), values);
    }
    return records;
}

} // namespace

ServerRestore::ServerRestore(std::unique_ptr<QTemporaryDir> staging, std::unique_ptr<PreparedRestore> restore)
    : staging_(std::move(staging)), restore_(std::move(restore))
{
}

// Defined here because the header only declares the two owned types, and unique_ptr needs them
// complete to delete them. restore_ is destroyed before staging_, so its directory still exists
// then.
ServerRestore::~ServerRestore() = default;

Outcome<std::unique_ptr<ServerRestore>> ServerRestore::Prepare(const QString& source)
{
    // The backup is checked and put in place in a base directory of its own, out of reach of
    // every other program.
    auto staging = std::make_unique<QTemporaryDir>();
    if (!staging->isValid() || !QDir().mkpath(DataFolderOf(staging->path())))
        return FailureReason{QStringLiteral("无法建立临时文件夹（%1）").arg(staging->errorString())};
    Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(staging->path(), source);
    if (!restore)
        return FailureReason{restore.Reason()};
    return std::unique_ptr<ServerRestore>(new ServerRestore(std::move(staging), restore.Take()));
}

const HeldContents& ServerRestore::Contents() const { return restore_->Contents(); }

Outcome<QString> ServerRestore::Commit(ServerSession& session, const QString& base, const QDateTime& now)
{
    // This places the files in the temporary base directory only.
    if (const Outcome<QString> placed = restore_->Commit(now); !placed)
        return FailureReason{placed.Reason()};
    const QString kept = QDir(BackupFolderOf(base)).filePath(BeforeRestoreName(now));
    if (!QDir().mkpath(BackupFolderOf(base)))
        return FailureReason{
            QStringLiteral("无法建立文件夹 %1，家庭服务器上没有改动任何数据").arg(BackupFolderOf(base))};
    // The copy has to be complete before anything is replaced, so a failure here ends the restore.
    if (const Outcome<BackupManifest> made = WriteBackupFolder(base, kept, now); !made)
        return FailureReason{
            QStringLiteral("无法先备份家庭服务器上现有的数据（%1），家庭服务器上没有改动任何数据").arg(made.Reason())};

    RecordStore staged;
    std::vector<std::pair<QString, std::vector<std::pair<qint64, FieldValues>>>> restored;
    for (const DataFile& file : DataFiles()) {
        const QString path = DataPath(file.name, staging_->path());
        // A table missing from the backup is left out of the change set, and the server keeps its
        // rows.
        if (!QFileInfo::exists(path))
            continue;
        const Outcome<RecordTable> table = staged.Snapshot(path, file.layout);
        if (!table)
            return FailureReason{table.Reason()};
        // Read from the temporary directory but filed under the path in the real base, which is
        // the path the store locks and changes below.
        restored.emplace_back(DataPath(file.name, base), RecordsOf(*table, file.layout));
    }
    staged.CloseAll();
    QStringList paths;
    for (const auto& [path, records] : restored)
        paths << path;
    // Removals are taken from the locked tables, not from an earlier reading. With 3 present rows
    // and 5 in the backup the set holds 3 removals and 5 inserts, even where rows are equal.
    const auto decide = [&](const RecordStore::LockedTables& locked) -> Outcome<ChangeSet> {
        ChangeSet set;
        for (const auto& [path, records] : restored) {
            FileChanges& changes = set.File(path);
            const RecordTable& current = locked.at(path);
            for (auto& [rowId, values] : RecordsOf(current, current.FileLayout()))
                changes.removals.push_back({rowId, values});
            // The backup's row ids are not carried over; each insert has 0 in that place.
            for (const auto& [rowId, values] : records)
                changes.inserts.push_back({0, values});
        }
        return set;
    };
    RecordStore store;
    store.SetChangeRoute(&session.Changes());
    const Outcome<ChangeSet> applied = store.Apply(paths, decide);
    store.CloseAll();
    if (applied)
        return kept;
    // A lost connection leaves open whether the server saved the change, so only a failure with
    // the connection still up may delete the copy.
    if (session.Connection() && session.Connection()->Connected()) {
        QDir(kept).removeRecursively();
        return FailureReason{applied.Reason()};
    }
    return FailureReason{QStringLiteral("%1；家庭服务器上原来的记录保存在 %2").arg(applied.Reason(), kept)};
}
