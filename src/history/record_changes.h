#pragma once

#include "history/change.h"
#include "store/field_value.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class RecordStore;

// A record as a change left it: its row id in its file and every field's value, in field order.
struct RecordAt {
    qint64 rowId = 0;
    FieldValues values;
};

// Every field of the store's current record, in field order.
FieldValues CurrentValues(const RecordStore& store);
// The current record with its row id.
RecordAt CurrentRecord(const RecordStore& store);

// The last records of the file at path, if they hold these values in this order: records just
// appended in one transaction, found with their row ids. Nothing when they do not.
std::optional<std::vector<RecordAt>> RecordsAtEnd(RecordStore& store, const QString& path,
                                                  const std::vector<FieldValues>& values);

// Records added to record files: a record added on a page, or a bill import's records and log
// entries, taken back as one step. Undo removes them, file by file, if each still holds what was
// added; redo puts them back under their row ids.
std::unique_ptr<UndoableChange> RecordsAdded(std::vector<std::pair<QString, std::vector<RecordAt>>> files,
                                             QString description);
std::unique_ptr<UndoableChange> RecordAdded(const QString& path, RecordAt record, QString description);
// A record overwritten: undo writes the values before if it still holds those after, and redo the reverse.
std::unique_ptr<UndoableChange> RecordModified(const QString& path, qint64 rowId, FieldValues before, FieldValues after,
                                               QString description);
// A record deleted: undo puts it back at its place, redo deletes it again if it still holds its values.
std::unique_ptr<UndoableChange> RecordDeleted(const QString& path, RecordAt record, QString description);
