// The cursor's changes: append, overwrite, delete and purge of the open file, each a change set
// applied by Apply, and where the cursor stands afterwards.

#include "store/record_store.h"

#include <algorithm>

#include "store/open_file.h"
#include "store/record_file.h"

bool RecordStore::CanWrite(const FieldValues* values) const
{
    if (!IsOpen() || damagedPaths_.count(path_))
        return false;
    // Without values only the file is judged, which is what Delete and Purge need.
    if (!values)
        return true;
    return FitsLayout(FileLayout(), *values);
}

RecordImage& RecordStore::ImageForChange(OpenFile& file)
{
    // A table handed out keeps the image it was given; changes go to a copy of their own.
    if (file.image.use_count() > 1)
        file.image = std::make_shared<RecordImage>(*file.image);
    return *file.image;
}

// Gathers what is known of a record without reading the file: first the image's columns, then the
// values last shown. A column found in neither stays empty, for the caller to fill through
// ValueOf.
RecordStore::KnownValues RecordStore::KnownValuesOf(qint64 index) const
{
    const RecordImage& image = *file_->image;
    const qint64 rowId = image.RowId(index);
    KnownValues known(size_t(image.FileLayout().size()));
    for (size_t column = 0; column < known.size(); ++column) {
        // The row id must match, or another record's shown values would pass as this one's.
        if (image.Holds(int(column)))
            known[column] = image.Value(index, int(column));
        else if (shown_.first == rowId && column < shown_.second.size())
            known[column] = shown_.second[column];
    }
    return known;
}

FieldValues RecordStore::SeenValuesOf(qint64 index) const
{
    const KnownValues known = KnownValuesOf(index);
    FieldValues seen;
    for (size_t column = 0; column < known.size(); ++column)
        seen << (known[column] ? *known[column] : ValueOf(*file_->image, *file_, index, int(column)));
    return seen;
}

void RecordStore::FollowRow(qint64 rowId)
{
    if (!IsOpen())
        return;
    const qint64 count = RecordCount();
    // Positions count from 1 and image indexes from 0. With rows 3, 7 and 9, following 7 gives
    // position 2; if 9 has gone, following it stops at the last record, again position 2. An empty
    // file gets position 1.
    position_ = count == 0 ? 1 : std::min(file_->image->LowerBound(rowId), count - 1) + 1;
}

namespace {

FailureReason NotWritable()
{
    return {QStringLiteral("no record file is open for writing, or the values do not fit it")};
}

} // namespace

Outcome<ChangeSet> RecordStore::Append(const FieldValues& values)
{
    if (!CanWrite(&values))
        return NotWritable();
    ChangeSet set;
    set.File(path_).inserts.push_back({0, values});
    Outcome<ChangeSet> applied = Apply(set);
    // The row id exists only in the set Apply gives back, so the new record is found through that
    // and not through the set built above.
    if (applied && IsOpen())
        position_ = file_->image->IndexOf(applied->Files().front().inserts.front().rowId) + 1;
    return applied;
}

Outcome<ChangeSet> RecordStore::Write(const FieldValues& values)
{
    if (!HasCurrent() || !CanWrite(&values))
        return NotWritable();
    // Taken before Apply, since position_ may name another record afterwards. FollowRow then runs
    // on failure too, to put the cursor back on this row or its successor.
    const qint64 rowId = file_->image->RowId(position_ - 1);
    ChangeSet set;
    set.File(path_).overwrites.push_back({rowId, SeenValuesOf(position_ - 1), values});
    Outcome<ChangeSet> applied = Apply(set);
    FollowRow(rowId);
    return applied;
}

bool RecordStore::Delete()
{
    if (!HasCurrent() || !CanWrite(nullptr))
        return false;
    // Only marks the record; the file changes when Purge runs. The values known now are kept with
    // the mark, so the purge checks against them. Marking a row twice keeps the first values, as
    // emplace leaves an existing entry alone.
    marked_.emplace(file_->image->RowId(position_ - 1), KnownValuesOf(position_ - 1));
    return true;
}

Outcome<ChangeSet> RecordStore::Purge()
{
    if (!CanWrite(nullptr))
        return NotWritable();
    // Nothing marked counts as success with an empty set.
    if (marked_.empty())
        return ChangeSet{};
    // Marks are used once, whether the purge succeeds or not.
    const std::map<qint64, KnownValues> marks = std::move(marked_);
    // A moved-from map is not guaranteed to be empty, so it is cleared explicitly.
    marked_.clear();
    // The map is ordered by row id, so its first entry is the lowest marked row.
    const qint64 firstMarked = marks.begin()->first;
    ChangeSet set;
    FileChanges& changes = set.File(path_);
    for (const auto& [rowId, known] : marks) {
        // Looked up again by row id, because the record's index may have changed since it was
        // marked.
        const qint64 index = file_->image->IndexOf(rowId);
        FieldValues seen;
        for (size_t column = 0; column < known.size(); ++column)
            seen << (known[column] ? *known[column] : ValueOf(*file_->image, *file_, index, int(column)));
        changes.removals.push_back({rowId, seen});
    }
    Outcome<ChangeSet> applied = Apply(set);
    if (!IsOpen())
        return applied;
    if (!applied) {
        FollowRow(firstMarked);
        return applied;
    }
    // The record that took the first purged record's number, else the new last one.
    const qint64 count = RecordCount();
    // Purging 7 and 9 from rows 3, 7, 9 and 12 gives position 2, now row 12. Purging 12 alone
    // would give 4, which the count cuts to 3.
    position_ = count == 0 ? 1 : std::min(file_->image->LowerBound(firstMarked) + 1, count);
    return applied;
}

void RecordStore::NoteFailure(int resultCode, const char* during)
{
    // The insert succeeds once per path, so damage is reported a single time, and from then on
    // CanWrite refuses the file.
    if (IsDamage(resultCode) && damagedPaths_.insert(path_).second)
        ReportRefusal(path_, QStringLiteral("SQLite found it damaged while %1; it will not be written")
                                 .arg(QString::fromLatin1(during)));
}
