#pragma once

#include "store/field_value.h"

#include <QString>
#include <QStringList>

#include <vector>

// One confirmed change to the record files, applied whole or not at all by RecordStore::Apply.
// Overwrites and removals carry the values the user saw: the change goes ahead only while the
// file still holds exactly those, in every field.

// A record to put in: under a new row id (0), or back under the row id it had.
struct RecordInsert {
    qint64 rowId = 0;
    FieldValues values;
};
struct RecordOverwrite {
    qint64 rowId = 0;
    FieldValues seen;
    FieldValues values;
};
struct RecordRemoval {
    qint64 rowId = 0;
    FieldValues seen;
};

// What a change set does to one record file.
struct FileChanges {
    QString path;
    std::vector<RecordInsert> inserts;
    std::vector<RecordOverwrite> overwrites;
    std::vector<RecordRemoval> removals;
    bool Empty() const { return inserts.empty() && overwrites.empty() && removals.empty(); }
};

class ChangeSet final {
public:
    // The changes to the file at path, made empty the first time it is named.
    FileChanges& File(const QString& path);
    const std::vector<FileChanges>& Files() const { return files_; }
    std::vector<FileChanges>& Files() { return files_; }
    QStringList Paths() const;
    bool Empty() const;
    // Takes in another set's changes, file by file.
    void Add(const ChangeSet& other);
    // The set that takes this one back, given as Apply returned it (every insert with the row id
    // it got): inserts become removals of those rows with the values they were given,
    // overwrites swap their seen and new values, removals put the records back under their rows.
    ChangeSet Inverse() const;

private:
    std::vector<FileChanges> files_;
};

// Why Apply wrote nothing when a record no longer holds what the change saw, or one is in the
// way of a record put back.
QString ChangedElsewhereReason();
