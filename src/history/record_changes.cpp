/*
 * Captures records with their row ids and values, and wraps additions, modifications and deletions
 * of them as undoable changes. A step goes ahead when the file still matches what the opposite
 * step left: a record to remove or overwrite must hold its known values, and a row id to fill
 * again must be free. Added and deleted records share ForEachFile with the direction flipped,
 * while a modification overwrites its record in place. Steps reopen their file through OpenAlone,
 * so they do not depend on which file or record was current before.
 */
#include "history/record_changes.h"

#include "store/ledger_files.h"
#include "store/record_store.h"

namespace {

using FileRecords = std::pair<QString, std::vector<RecordAt>>;

// Leaves the store positioned on the row it found, and Overwrite relies on that: its Write goes to
// the record checked here. The values are read only after the row is found, so a vanished row
// simply gives false.
bool Holds(RecordStore& store, const RecordAt& record)
{
    return store.GoToRow(record.rowId) && CurrentValues(store) == record.values;
}

// Removes the records if every one still holds its values; one durable transaction.
ChangeResult Remove(RecordStore& store, const FileRecords& file)
{
    if (!OpenAlone(store, file.first))
        return ChangeResult::Failed;
    // All records are compared before the first Delete, so a mismatch in the last one is found
    // while the file is still untouched.
    for (const RecordAt& record : file.second)
        if (!Holds(store, record))
            return ChangeResult::ChangedElsewhere;
    for (const RecordAt& record : file.second)
        if (!store.GoToRow(record.rowId) || !store.Delete())
            return ChangeResult::Failed;
    if (store.Purge())
        return ChangeResult::Done;
    // The store refuses a purge when another program changed a record under it.
    if (!OpenAlone(store, file.first))
        return ChangeResult::Failed;
    // The fresh comparison decides which answer the caller gets: a record that no longer matches
    // means ChangedElsewhere, while records that all still match leave Failed.
    for (const RecordAt& record : file.second)
        if (!Holds(store, record))
            return ChangeResult::ChangedElsewhere;
    return ChangeResult::Failed;
}

// Puts the records back under their row ids, unless another record holds one of them.
ChangeResult PutBack(RecordStore& store, const FileRecords& file)
{
    if (!OpenAlone(store, file.first))
        return ChangeResult::Failed;
    std::vector<RecordStore::RowValues> rows;
    // Finding the row is the bad case here. If row id 7 is to be put back and GoToRow(7) succeeds,
    // the place is taken and the step stops, with rows so far only collected in memory.
    for (const RecordAt& record : file.second) {
        if (store.GoToRow(record.rowId))
            return ChangeResult::ChangedElsewhere;
        rows.emplace_back(record.rowId, record.values);
    }
    if (store.Reinsert(rows))
        return ChangeResult::Done;
    if (!OpenAlone(store, file.first))
        return ChangeResult::Failed;
    // After a refused Reinsert the ids are looked up again, so an id occupied since the first
    // check is reported as ChangedElsewhere instead of Failed.
    for (const RecordAt& record : file.second)
        if (store.GoToRow(record.rowId))
            return ChangeResult::ChangedElsewhere;
    return ChangeResult::Failed;
}

// Every file's records removed or put back; files are checked, then changed one by one, so a
// refusal found in a later file is found before any file is written.
ChangeResult ForEachFile(RecordStore& store, const std::vector<FileRecords>& files, bool remove)
{
    for (const FileRecords& file : files) {
        if (!OpenAlone(store, file.first))
            return ChangeResult::Failed;
        // The test depends on the direction: removal needs each record to hold its values, putting
        // back needs each row id to be absent.
        for (const RecordAt& record : file.second)
            if (remove ? !Holds(store, record) : store.GoToRow(record.rowId))
                return ChangeResult::ChangedElsewhere;
    }
    // Remove and PutBack open their file and check it again, because checking the later files has
    // moved the store away from it.
    for (const FileRecords& file : files)
        if (const ChangeResult result = remove ? Remove(store, file) : PutBack(store, file);
            result != ChangeResult::Done)
            return result;
    return ChangeResult::Done;
}

class AddedRecords final : public UndoableChange {
public:
    AddedRecords(std::vector<FileRecords> files, QString description)
        : files_(std::move(files)), description_(std::move(description))
    {
    }
    QString Description() const override { return description_; }
    ChangeResult Undo(RecordStore& store) override { return ForEachFile(store, files_, true); }
    ChangeResult Redo(RecordStore& store) override { return ForEachFile(store, files_, false); }

private:
    std::vector<FileRecords> files_;
    QString description_;
};

// Holds one file with one record so that it can use the same routine as AddedRecords, with undo
// and redo exchanged.
class DeletedRecord final : public UndoableChange {
public:
    DeletedRecord(QString path, RecordAt record, QString description)
        : files_{{std::move(path), {std::move(record)}}}, description_(std::move(description))
    {
    }
    QString Description() const override { return description_; }
    ChangeResult Undo(RecordStore& store) override { return ForEachFile(store, files_, false); }
    ChangeResult Redo(RecordStore& store) override { return ForEachFile(store, files_, true); }

private:
    std::vector<FileRecords> files_;
    QString description_;
};

class ModifiedRecord final : public UndoableChange {
public:
    ModifiedRecord(QString path, qint64 rowId, FieldValues before, FieldValues after, QString description)
        : path_(std::move(path)), rowId_(rowId), before_(std::move(before)), after_(std::move(after)),
          description_(std::move(description))
    {
    }
    QString Description() const override { return description_; }
    ChangeResult Undo(RecordStore& store) override { return Overwrite(store, after_, before_); }
    ChangeResult Redo(RecordStore& store) override { return Overwrite(store, before_, after_); }

private:
    // Serves both directions: undo expects after_ and writes before_, redo expects before_ and
    // writes after_. Holds must come directly before Write, since it selects the record to be
    // overwritten.
    ChangeResult Overwrite(RecordStore& store, const FieldValues& holding, const FieldValues& with)
    {
        if (!OpenAlone(store, path_))
            return ChangeResult::Failed;
        if (!Holds(store, {rowId_, holding}))
            return ChangeResult::ChangedElsewhere;
        if (store.Write(with))
            return ChangeResult::Done;
        // A refused write is looked into by reopening the file: if the record no longer holds the
        // expected values, somebody else changed it. A file that does not open counts as Failed.
        return OpenAlone(store, path_) && !Holds(store, {rowId_, holding}) ? ChangeResult::ChangedElsewhere
                                                                           : ChangeResult::Failed;
    }

    QString path_;
    qint64 rowId_;
    FieldValues before_;
    FieldValues after_;
    QString description_;
};

} // namespace

FieldValues CurrentValues(const RecordStore& store)
{
    FieldValues values;
    // Follows the order of the file's layout. Holds compares whole lists, so values captured in
    // another order would not match.
    for (const Field& field : store.FileLayout())
        values << store.Read(field.name);
    return values;
}

RecordAt CurrentRecord(const RecordStore& store) { return {store.CurrentRowId(), CurrentValues(store)}; }

std::optional<std::vector<RecordAt>> RecordsAtEnd(RecordStore& store, const QString& path,
                                                  const std::vector<FieldValues>& values)
{
    if (!OpenAlone(store, path) || store.RecordCount() < qint64(values.size()))
        return std::nullopt;
    std::vector<RecordAt> records;
    // Record numbers start at 1: with 10 records and 3 expected values the walk starts at 10 - 3 +
    // 1 = 8 and reads 8, 9 and 10. With no expected values the loop does not run and the result is
    // an empty list, not nullopt.
    store.GoTo(store.RecordCount() - qint64(values.size()) + 1);
    for (const FieldValues& expected : values) {
        RecordAt record = CurrentRecord(store);
        if (record.values != expected)
            return std::nullopt;
        records.push_back(std::move(record));
        store.Skip(1);
    }
    return records;
}

std::unique_ptr<UndoableChange> RecordsAdded(std::vector<FileRecords> files, QString description)
{
    return std::make_unique<AddedRecords>(std::move(files), std::move(description));
}

std::unique_ptr<UndoableChange> RecordAdded(const QString& path, RecordAt record, QString description)
{
    return RecordsAdded({{path, {std::move(record)}}}, std::move(description));
}

std::unique_ptr<UndoableChange> RecordModified(const QString& path, qint64 rowId, FieldValues before, FieldValues after,
                                               QString description)
{
    return std::make_unique<ModifiedRecord>(path, rowId, std::move(before), std::move(after), std::move(description));
}

std::unique_ptr<UndoableChange> RecordDeleted(const QString& path, RecordAt record, QString description)
{
    return std::make_unique<DeletedRecord>(path, std::move(record), std::move(description));
}
