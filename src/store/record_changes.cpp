// The record store's changes: append, overwrite, delete and purge, each one durable transaction
// that writes only what the user saw.

#include "store/record_store.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

#include "store/open_file.h"
#include "store/record_file.h"

// Null values asks whether the store may be written at all, as Delete and Purge do; with values,
// they must also fit the file's layout. Append, Reinsert and Write ask again once the write lock
// is held if BeginChange answers Changed, since the layout may be another by then.
bool RecordStore::CanWrite(const FieldValues* values) const
{
    if (!IsOpen() || damagedPaths_.count(path_) || !refusal_.isEmpty())
        return false;
    if (!values)
        return true;
    return FitsLayout(FileLayout(), *values);
}

namespace {

// How often a change takes the write lock again after finding its file replaced meanwhile.
constexpr int kReplacedRetries = 3;

// Runs a prepared change with fresh bindings; the step's result code.
int RunChange(sqlite3_stmt* statement)
{
    // The result is kept before the reset, and the reset comes after a failure too: SQLite refuses
    // new bindings on a statement that has been stepped and not reset, and the prepared statements
    // here are run again for later records.
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc;
}

} // namespace

// Copy on write: a use count of 2 means someone else still reads the image, so file.image moves to
// a copy; a count of 1 lets it be changed in place. Callers come here after their commit has
// succeeded, so the image does not run ahead of the file.
RecordImage& RecordStore::ImageForChange(OpenFile& file)
{
    // A table handed out keeps the image it was given; changes go to a copy of their own.
    if (file.image.use_count() > 1)
        file.image = std::make_shared<RecordImage>(*file.image);
    return *file.image;
}

// Our own commit can change the file's size and times, so the identity is taken again after the
// image has been given the same change; the two then describe one state of the file.
void RecordStore::AfterOwnWrite()
{
    // Only the status of the file this connection holds is taken, never of one put in its place.
    if (const auto identity = Identify(path_); identity && identity->SameFile(file_->identity))
        file_->identity = *identity;
}

// Runs with the write lock held by BeginChange, which on false rolls back and closes the file.
bool RecordStore::RefreshImage()
{
    // Another program may have changed the schema too, so it is checked again under the lock.
    const Layout layout = file_->FileLayout();
    if (const Outcome<> read = ReadRecords(*file_, layout, path_); !read) {
        ReportRefusal(path_, read.Reason());
        return false;
    }
    // The lock keeps other SQLite connections from committing between the read above and this look
    // at the file, so identity and image belong together.
    if (const auto identity = Identify(path_); identity && identity->SameFile(file_->identity))
        file_->identity = *identity;
    return true;
}

// Unless it answers Failed, the write lock is held on return and the caller must end with
// CommitChange or AbandonChange. Changed means the file was opened afresh or its image read again,
// so whatever the caller checked beforehand must be checked anew; Unchanged lets those checks
// stand. On Failed no transaction is left open.
RecordStore::ChangeStart RecordStore::BeginChange()
{
    const QString path = path_;
    bool replaced = false;
    // A file put in the path's place while this store waited for the write lock (a restore
    // renames its files in under the old files' locks) is met after the wait: the lock is let go
    // and taken on the new file, so no change ever goes into a file no longer there.
    for (int attempt = 0;; ++attempt) {
        const std::optional<FileIdentity> identity = Identify(path);
        if (!identity || !identity->SameFile(file_->identity)) {
            replaced = true;
            // The path names another file now, which only a connection of its own can see.
            kept_.erase(path);
            // file_ still shares the old OpenFile after the erase, so the fields expected of the
            // old file can be asked of the new one.
            Outcome<std::shared_ptr<OpenFile>> file = OpenAfresh(path, file_->expected);
            if (!file) {
                CloseAll();
                return ChangeStart::Failed;
            }
            kept_[path] = *file;
            file_ = file.Take();
        }
        // IMMEDIATE takes the write lock now and not at the first write, so no other connection
        // can commit between the checks that follow and the change itself.
        const int locked = sqlite3_exec(file_->db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (locked != SQLITE_OK) {
            NoteFailure(locked, "taking its write lock");
            return ChangeStart::Failed;
        }
        const std::optional<FileIdentity> lockedIdentity = Identify(path);
        if (lockedIdentity && lockedIdentity->SameFile(file_->identity))
            break;
        AbandonChange();
        // Attempts count from 0, so with 3 retries the lock is taken at most four times, in
        // attempts 0 to 3.
        if (attempt == kReplacedRetries) {
            ReportRefusal(path, QStringLiteral("it keeps being replaced; nothing written"));
            return ChangeStart::Failed;
        }
    }
    // A file opened afresh counts as Changed even though its image is current, because the
    // caller's checks were made on the file before it.
    if (file_->StillCurrent(path))
        return replaced ? ChangeStart::Changed : ChangeStart::Unchanged;
    if (!RefreshImage()) {
        AbandonChange();
        kept_.erase(path);
        CloseAll();
        return ChangeStart::Failed;
    }
    return ChangeStart::Changed;
}

// Callers touch the image after true alone; on false the transaction is gone and the image still
// matches what the file held before.
bool RecordStore::CommitChange(const char* during)
{
    const int rc = sqlite3_exec(file_->db.get(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return true;
    // A COMMIT that fails, on a busy lock for instance, can leave the transaction open, which
    // would keep the write lock and make the next BEGIN fail.
    AbandonChange();
    NoteFailure(rc, during);
    return false;
}

void RecordStore::AbandonChange()
{
    // SQLite rolls back by itself after some errors, such as a full disk; autocommit is then on
    // again and a ROLLBACK would itself be an error.
    if (!sqlite3_get_autocommit(file_->db.get()))
        Execute(file_->db.get(), "ROLLBACK");
}

// Gathers what is known of a row before the lock is taken, for StillHolds to compare afterwards. A
// column the image does not hold is filled from shown_ if that carries the same row id, and
// otherwise stays unset, which StillHolds passes over.
RecordStore::KnownValues RecordStore::KnownValuesOf(qint64 index) const
{
    const RecordImage& image = *file_->image;
    const qint64 rowId = image.RowId(index);
    KnownValues known(size_t(image.FileLayout().size()));
    for (size_t column = 0; column < known.size(); ++column) {
        if (image.Holds(int(column)))
            known[column] = image.Value(index, int(column));
        else if (shown_.first == rowId && column < shown_.second.size())
            known[column] = shown_.second[column];
    }
    return known;
}

// False if the row is gone, cannot be read or differs in a known column. SELECT * gives the
// columns in declared order, so a column's number is also its index in the layout and in known.
bool RecordStore::StillHolds(qint64 rowId, const KnownValues& known)
{
    sqlite3_stmt* read =
        file_->Prepared(file_->readRow, QStringLiteral("SELECT * FROM %1 WHERE rowid=?1").arg(QuotedRecordTable()));
    if (!read)
        return false;
    sqlite3_bind_int64(read, 1, rowId);
    bool holds = sqlite3_step(read) == SQLITE_ROW;
    const Layout& layout = FileLayout();
    for (int column = 0; holds && column < layout.size(); ++column) {
        const std::optional<FieldValue>& value = known[size_t(column)];
        holds = !value || ColumnValue(read, column, layout[column].type) == *value;
    }
    // The reset ends the read before the caller commits or rolls back, and leaves the statement
    // ready for the next mark in Purge.
    sqlite3_reset(read);
    return holds;
}

// Keeps the position near a row after a refused or failed change, when a refresh may have moved or
// removed it. With row ids 2, 5 and 9, row 5 gives position 2; a vanished 12 has lower bound 3,
// cut to 2, so position 3. An empty file gives 1.
void RecordStore::FollowRow(qint64 rowId)
{
    if (!IsOpen())
        return;
    const qint64 count = RecordCount();
    position_ = count == 0 ? 1 : std::min(file_->image->LowerBound(rowId), count - 1) + 1;
}

void RecordStore::TakeAppended(qint64 rowId, const FieldValues& values)
{
    // A new row id is larger than every other unless the largest possible one is taken.
    const qint64 index = file_->image->LowerBound(rowId);
    // Inserting at the lower bound keeps the image in row id order, also for rows Reinsert puts
    // back in the middle. The row becomes the current one: index 4 is position 5.
    ImageForChange(*file_).Insert(index, rowId, values);
    position_ = index + 1;
}

bool RecordStore::Append(const FieldValues& values)
{
    if (!CanWrite(&values))
        return false;
    const ChangeStart start = BeginChange();
    if (start == ChangeStart::Failed)
        return false;
    // Prepared after BeginChange, which may have put another OpenFile in file_, and kept there for
    // later appends. Three fields give VALUES(?1,?2,?3).
    if (!file_->insert) {
        QStringList parameters;
        for (int i = 1; i <= FileLayout().size(); ++i)
            parameters << QStringLiteral("?%1").arg(i);
        file_->insert =
            Prepare(file_->db.get(),
                    QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(QuotedRecordTable(), parameters.join(u',')));
    }
    sqlite3_stmt* insert = file_->insert.get();
    // An append overwrites nothing, so after a change by others it is enough that the values still
    // fit.
    if ((start == ChangeStart::Changed && !CanWrite(&values)) || !insert || !BindValues(insert, values)) {
        if (insert)
            sqlite3_clear_bindings(insert);
        AbandonChange();
        return false;
    }
    const int rc = RunChange(insert);
    if (rc != SQLITE_DONE) {
        AbandonChange();
        NoteFailure(rc, "appending a record");
        return false;
    }
    const qint64 rowId = sqlite3_last_insert_rowid(file_->db.get());
    if (!CommitChange("appending a record"))
        return false;
    TakeAppended(rowId, values);
    AfterOwnWrite();
    return true;
}

// Puts rows back under their own row ids, all or none: the first row that fails rolls back those
// before it. A row id given twice passes the check for free ids, but its second INSERT breaks the
// id's uniqueness and undoes the whole change. On success the last row is the current one.
bool RecordStore::Reinsert(const std::vector<RowValues>& rows)
{
    const auto fits = [this](const RowValues& row) { return row.first > 0 && CanWrite(&row.second); };
    if (rows.empty() || !std::all_of(rows.begin(), rows.end(), fits))
        return false;
    const ChangeStart start = BeginChange();
    if (start == ChangeStart::Failed)
        return false;
    // Checked under the write lock, on an image brought up to date with the file.
    const auto free = [this](const RowValues& row) { return file_->image->IndexOf(row.first) < 0; };
    if ((start == ChangeStart::Changed && !std::all_of(rows.begin(), rows.end(), fits)) ||
        !std::all_of(rows.begin(), rows.end(), free)) {
        AbandonChange();
        return false;
    }
    const Layout& layout = FileLayout();
    QStringList names{QStringLiteral("rowid")};
    // The row id takes the number after the fields, so that BindValues can number the fields from
    // 1 as in Append: with three fields they are ?1 to ?3 and the row id is ?4.
    QStringList parameters{QStringLiteral("?%1").arg(layout.size() + 1)};
    for (int i = 0; i < layout.size(); ++i) {
        names << QuoteIdentifier(layout[i].name);
        parameters << QStringLiteral("?%1").arg(i + 1);
    }
    Statement insert = Prepare(file_->db.get(), QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                                    .arg(QuotedRecordTable(), names.join(u','), parameters.join(u',')));
    if (!insert) {
        AbandonChange();
        return false;
    }
    for (const auto& [rowId, values] : rows) {
        if (!BindValues(insert.get(), values) ||
            sqlite3_bind_int64(insert.get(), int(layout.size()) + 1, rowId) != SQLITE_OK) {
            AbandonChange();
            return false;
        }
        if (const int rc = RunChange(insert.get()); rc != SQLITE_DONE) {
            AbandonChange();
            NoteFailure(rc, "putting records back");
            return false;
        }
    }
    if (!CommitChange("putting records back"))
        return false;
    for (const auto& [rowId, values] : rows)
        TakeAppended(rowId, values);
    AfterOwnWrite();
    return true;
}

bool RecordStore::Write(const FieldValues& values)
{
    if (!HasCurrent() || !CanWrite(&values))
        return false;
    // Row id and known values are taken before BeginChange, which may read the image again;
    // position_ could then stand for another row.
    const qint64 rowId = file_->image->RowId(position_ - 1);
    const KnownValues known = KnownValuesOf(position_ - 1);
    const ChangeStart start = BeginChange();
    if (start == ChangeStart::Failed)
        return false;
    const Layout& layout = FileLayout();
    if (!file_->update) {
        QStringList assignments;
        for (int i = 0; i < layout.size(); ++i)
            assignments << QStringLiteral("%1=?%2").arg(QuoteIdentifier(layout[i].name)).arg(i + 1);
        file_->update = Prepare(file_->db.get(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?%3")
                                                     .arg(QuotedRecordTable(), assignments.join(u','))
                                                     .arg(layout.size() + 1));
    }
    sqlite3_stmt* update = file_->update.get();
    // The row is compared with what was known of it only if something changed since; on Unchanged
    // the image already agrees with the file.
    const bool refused = start == ChangeStart::Changed && (!CanWrite(&values) || !StillHolds(rowId, known));
    if (refused || !update || !BindValues(update, values) ||
        sqlite3_bind_int64(update, int(layout.size()) + 1, rowId) != SQLITE_OK) {
        if (update)
            sqlite3_clear_bindings(update);
        AbandonChange();
        FollowRow(rowId);
        return false;
    }
    const int rc = RunChange(update);
    // An UPDATE that meets no row also ends in SQLITE_DONE, so the count of changed rows tells
    // whether the record was there.
    if (rc != SQLITE_DONE || sqlite3_changes(file_->db.get()) != 1) {
        AbandonChange();
        NoteFailure(rc, "overwriting a record");
        FollowRow(rowId);
        return false;
    }
    if (!CommitChange("overwriting a record")) {
        FollowRow(rowId);
        return false;
    }
    // The index is looked up again because a refresh may have shifted it: if others deleted one
    // record before ours, index 3 has become 2.
    const qint64 index = file_->image->IndexOf(rowId);
    ImageForChange(*file_).Replace(index, values);
    position_ = index + 1;
    AfterOwnWrite();
    return true;
}

// Writes nothing to the file; the row is marked with its known values until Purge. A row marked
// twice keeps the values of its first mark, since emplace leaves an existing entry alone.
bool RecordStore::Delete()
{
    if (!HasCurrent() || !CanWrite(nullptr))
        return false;
    marked_.emplace(file_->image->RowId(position_ - 1), KnownValuesOf(position_ - 1));
    return true;
}

// Removes the marked rows in one transaction. If the file changed meanwhile, a single row that no
// longer holds its marked values refuses the whole purge. Without marks it succeeds and takes no
// lock.
bool RecordStore::Purge()
{
    if (!CanWrite(nullptr))
        return false;
    if (marked_.empty())
        return true;
    // Marks are used once, whether the purge succeeds or not.
    const std::map<qint64, KnownValues> marks = std::move(marked_);
    // A moved-from map is valid but its content is unspecified, so it is emptied explicitly.
    marked_.clear();
    // The map is ordered by row id, so its first mark is the earliest marked record.
    const qint64 firstMarked = marks.begin()->first;
    const ChangeStart start = BeginChange();
    if (start == ChangeStart::Failed)
        return false;
    const bool refused = start == ChangeStart::Changed &&
                         !std::all_of(marks.begin(), marks.end(),
                                      [this](const auto& mark) { return StillHolds(mark.first, mark.second); });
    sqlite3_stmt* remove =
        file_->Prepared(file_->remove, QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(QuotedRecordTable()));
    if (refused || !remove) {
        AbandonChange();
        FollowRow(firstMarked);
        return false;
    }
    int rc = SQLITE_DONE;
    for (const auto& mark : marks) {
        sqlite3_bind_int64(remove, 1, mark.first);
        rc = RunChange(remove);
        if (rc != SQLITE_DONE)
            break;
    }
    if (rc != SQLITE_DONE) {
        AbandonChange();
        NoteFailure(rc, "removing records");
        FollowRow(firstMarked);
        return false;
    }
    if (!CommitChange("removing records")) {
        FollowRow(firstMarked);
        return false;
    }
    // The indexes are gathered before anything is erased, while they still fit the image, and come
    // out ascending because the marks are in row id order.
    std::vector<qint64> indexes;
    for (const auto& mark : marks)
        if (const qint64 index = file_->image->IndexOf(mark.first); index >= 0)
            indexes.push_back(index);
    const qint64 firstPurgedNumber = indexes.empty() ? position_ : indexes.front() + 1;
    ImageForChange(*file_).Erase(indexes);
    // The position goes to the record that follows the first purged one, or to the last. Of five
    // records, purging numbers 2 and 5 leaves three and gives position 2; purging 4 and 5 gives
    // min(4, 3), so 3.
    position_ = RecordCount() == 0 ? 1 : std::min(firstPurgedNumber, RecordCount());
    AfterOwnWrite();
    return true;
}

// Reports damage once per path, as insert tells whether the path is new to the set, and from then
// on CanWrite refuses it. Other codes, such as a busy lock, leave the path writable.
void RecordStore::NoteFailure(int resultCode, const char* during)
{
    if (IsDamage(resultCode) && damagedPaths_.insert(path_).second)
        ReportRefusal(path_, QStringLiteral("SQLite found it damaged while %1; it will not be written")
                                 .arg(QString::fromLatin1(during)));
}
