// The record store's cursor: moving between the records of the open file, reading them, and
// the queries over them.

#include "store/record_store.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/open_file.h"

const Layout& RecordStore::FileLayout() const
{
    // A static empty layout lets the method return a reference that stays valid when no file is
    // open.
    static const Layout none;
    return file_ ? file_->FileLayout() : none;
}

qint64 RecordStore::RecordCount() const { return file_ ? file_->image->Count() : 0; }

void RecordStore::First() { GoTo(1); }

void RecordStore::Last() { GoTo(RecordCount()); }

void RecordStore::Skip(qint64 count)
{
    if (IsOpen())
        GoTo(position_ + count);
}

// Record numbers run from 1 to the count, with 0 before the first record and count + 1 past the
// end. With 10 records, Skip(5) from record 9 asks for 14 and lands on 11. In an empty file the
// position becomes 1, so PastEnd holds and BeforeFirst does not.
void RecordStore::GoTo(qint64 recordNumber)
{
    if (!IsOpen())
        return;
    const qint64 count = RecordCount();
    position_ = count == 0 ? 1 : std::clamp<qint64>(recordNumber, 0, count + 1);
}

qint64 RecordStore::RecordNumber() const
{
    if (!IsOpen())
        return 0;
    // Clamped again because the record count may have changed since position_ was set.
    return std::clamp<qint64>(position_, 0, RecordCount() + 1);
}

bool RecordStore::BeforeFirst() const { return IsOpen() && RecordCount() > 0 && position_ == 0; }

bool RecordStore::PastEnd() const { return !IsOpen() || position_ > RecordCount(); }

FieldValue RecordStore::Read(const QString& field) const
{
    if (!HasCurrent())
        return std::monostate{};
    const RecordImage& image = *file_->image;
    const int column = image.ColumnOf(field);
    // The image counts records from 0 while position_ counts from 1, hence the - 1 here and in the
    // other calls.
    if (column < 0 || image.Holds(column))
        return ValueOf(image, *file_, position_ - 1, column);
    const qint64 rowId = image.RowId(position_ - 1);
    const FieldValue value = file_->ReadColumn(rowId, column);
    // The remembered values belong to a single row id. Another row, or a list that was emptied,
    // starts a new list with one slot per field; otherwise values of one record would pass for
    // another's.
    if (shown_.first != rowId || shown_.second.empty())
        shown_ = {rowId, KnownValues(size_t(image.FileLayout().size()))};
    shown_.second[size_t(column)] = value;
    return value;
}

std::vector<char> RecordStore::Matches(const RecordCondition& condition)
{
    // Only a text condition on a column the image does not hold comes here.
    int resultCode = SQLITE_DONE;
    std::vector<char> matches = TextMatches(*file_->image, *file_, condition, &resultCode);
    if (resultCode != SQLITE_DONE)
        NoteFailure(resultCode, "reading its records");
    return matches;
}

// The search begins at the current record itself, so a caller that wants the next match must
// Skip(1) first. Without a match the position stays where it was.
bool RecordStore::Find(const RecordCondition& condition)
{
    if (!HasCurrent())
        return false;
    const RecordImage& image = *file_->image;
    qint64 found = -1;
    if (image.CanEvaluate(condition)) {
        found = image.Find(condition, position_ - 1);
    } else {
        const std::vector<char> matches = Matches(condition);
        // The entries stand in image order, one per record, so the distance from the beginning is
        // the record's zero-based index.
        const auto hit = std::find(matches.begin() + (position_ - 1), matches.end(), 1);
        found = hit == matches.end() ? -1 : hit - matches.begin();
    }
    if (found < 0)
        return false;
    position_ = found + 1;
    return true;
}

double RecordStore::Sum(const QString& numberField, const RecordCondition& condition)
{
    if (!IsOpen())
        return 0.0;
    int resultCode = SQLITE_DONE;
    const double sum = SumOf(*file_->image, *file_, numberField, condition, &resultCode);
    if (resultCode != SQLITE_DONE)
        NoteFailure(resultCode, "reading its records");
    return sum;
}

void RecordStore::VisitNumbers(const QString& numberField, const RecordCondition& condition,
                               const RecordImage::NumbersVisit& visit)
{
    if (!IsOpen())
        return;
    int resultCode = SQLITE_DONE;
    VisitNumbersOf(*file_->image, *file_, numberField, condition, visit, &resultCode);
    if (resultCode != SQLITE_DONE)
        NoteFailure(resultCode, "reading its records");
}

double RecordStore::Maximum(const QString& numberField)
{
    return IsOpen() ? file_->image->Maximum(file_->image->ColumnOf(numberField)) : 0.0;
}

void RecordStore::Scan(const std::function<void(const RecordView&)>& visit)
{
    if (IsOpen())
        ScanRecords(file_->image, *file_, visit);
}

RecordTable RecordStore::Table() const
{
    RecordTable table;
    if (file_) {
        table.image_ = file_->image;
        table.file_ = file_;
    }
    return table;
}

qint64 RecordStore::CurrentRowId() const { return HasCurrent() ? file_->image->RowId(position_ - 1) : 0; }

bool RecordStore::GoToRow(qint64 rowId)
{
    // With no file open the index is -1, as for an unknown row id, and the cursor does not move.
    const qint64 index = IsOpen() ? file_->image->IndexOf(rowId) : -1;
    if (index < 0)
        return false;
    position_ = index + 1;
    return true;
}
