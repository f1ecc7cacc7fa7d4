/*
 * Gathers changes by file path and can turn them round for an undo. File finds or makes the entry
 * for a path, and Add and Inverse both go through it, so sets built this way hold one entry per
 * path, in the order first named.
 */
#include "store/change_set.h"

#include <algorithm>

FileChanges& ChangeSet::File(const QString& path)
{
    const auto found =
        std::find_if(files_.begin(), files_.end(), [&](const FileChanges& file) { return file.path == path; });
    if (found != files_.end())
        return *found;
    files_.push_back(FileChanges{path, {}, {}, {}});
    // Adding a file can move the vector's storage, so a reference from an earlier File call must
    // not be used after a new path is named.
    return files_.back();
}

QStringList ChangeSet::Paths() const
{
    QStringList paths;
    for (const FileChanges& file : files_)
        paths << file.path;
    return paths;
}

bool ChangeSet::Empty() const
{
    return std::all_of(files_.begin(), files_.end(), [](const FileChanges& file) { return file.Empty(); });
}

void ChangeSet::Add(const ChangeSet& other)
{
    for (const FileChanges& changes : other.files_) {
        FileChanges& file = File(changes.path);
        file.inserts.insert(file.inserts.end(), changes.inserts.begin(), changes.inserts.end());
        file.overwrites.insert(file.overwrites.end(), changes.overwrites.begin(), changes.overwrites.end());
        file.removals.insert(file.removals.end(), changes.removals.begin(), changes.removals.end());
    }
}

ChangeSet ChangeSet::Inverse() const
{
    ChangeSet inverse;
    for (const FileChanges& file : files_) {
        FileChanges& back = inverse.File(file.path);
        for (const RecordInsert& insert : file.inserts)
            back.removals.push_back({insert.rowId, insert.values});
        // The new values become the seen ones, so the undo applies only while the record is still
        // as this set left it.
        for (const RecordOverwrite& overwrite : file.overwrites)
            back.overwrites.push_back({overwrite.rowId, overwrite.values, overwrite.seen});
        for (const RecordRemoval& removal : file.removals)
            back.inserts.push_back({removal.rowId, removal.seen});
    }
    return inverse;
}

QString ChangedElsewhereReason() { return QStringLiteral("这条记录已被另一个程序改过"); }
