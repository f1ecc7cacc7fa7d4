#pragma once

#include "base/outcome.h"
#include "store/change_notices.h"
#include "store/change_set.h"
#include "store/field_value.h"
#include "store/record_condition.h"
#include "store/record_image.h"
#include "store/record_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class ChangeRoute;
struct KeptSummary;
struct LedgerSummary;
struct OpenFile;

// The record store: at most one open record file and its current record (the cursor the pages'
// record interface needs), and snapshot reads of any record file for everything else.
//
// The file format and the one way a connection is opened are in store/record_file.h. Record
// numbers are 1-based positions in insertion order.
//
// Between opens the store keeps each file's connection and an in-memory image of its records,
// so a page entry costs a check, not a reread. The check notices a change by any other
// connection (PRAGMA data_version) and a file replaced, removed or touched by another program
// (its status: device, inode, size and times); either makes the next open start afresh.
//
// Decisions where the record interface leaves room:
// - With no file open every operation fails or reads empty: Sum and Maximum give 0, Read gives
//   no value, RecordCount and RecordNumber are 0, navigation does nothing, changes return false.
// - Read with no current record, or of an unknown field, gives no value (std::monostate).
// - GoTo(n): n < 1 stands before the first record, n > RecordCount past the last.
// - Skip from before the first record by +1 lands on the first; a move that leaves the file
//   stops before the first or past the last record.
// - Maximum of an empty file is 0.
// - Delete marks the current record in memory; Purge removes every marked record in one
//   durable transaction. Marks not purged are forgotten by CloseAll, and by a Purge that fails,
//   so that a failed deletion never takes effect later by surprise.
// - After Purge the current record is the one that took the first purged record's number,
//   else the new last record, else none (past the end of an empty file).
// - A file that SQLite reports damaged during any operation is never written again by this
//   process; the refusal is written to standard error once, naming the file and the reason.
// - Every change takes the write lock first and then checks whether the file is still the one the
//   image was taken of. If another program changed it, the image is read afresh before anything
//   is written; an overwrite or a purge then goes ahead only if each of its records still holds
//   the values this store last gave out for it (the image's values, and for a column the image
//   does not hold, what Read last returned; such a column never read is not compared), else it
//   writes nothing and fails. After such a refusal the current record is the one with the same
//   row, else the one that took its number. An append always goes ahead.
class RecordStore final {
public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens a record file whose schema is exactly ours (see store/record_file.h); refuses any
    // other file, saying why (also in a line on standard error), and never writes to it. The
    // second form also refuses a file whose fields are not the expected ones, in name, type and
    // order.
    Outcome<> Open(const QString& path);
    Outcome<> Open(const QString& path, const Layout& expected);
    void CloseAll();
    // Where every change set goes before the files take it (the family server, for its cache);
    // none for data files of this computer. The route outlives its use here.
    void SetChangeRoute(ChangeRoute* route) { route_ = route; }
    bool IsOpen() const { return bool(file_); }
    QString OpenPath() const { return path_; }
    const Layout& FileLayout() const;

    void First();
    void Last();
    void Skip(qint64 count = 1);
    void GoTo(qint64 recordNumber);
    qint64 RecordNumber() const;
    qint64 RecordCount() const;
    bool BeforeFirst() const;
    bool PastEnd() const;
    bool HasCurrent() const { return IsOpen() && position_ >= 1 && position_ <= RecordCount(); }

    FieldValue Read(const QString& field) const;
    // The pages' changes, each a change set over the open file applied by Apply; they give the
    // set as applied, from which the undo is built. Append makes the new record current. Write
    // overwrites the current record while it still holds what this store gave out for it.
    Outcome<ChangeSet> Append(const FieldValues& values);
    // A record's lasting identity in its file (its SQLite row id), which survives the deletion
    // and addition of other records; 0 without a current record.
    qint64 CurrentRowId() const;
    // Makes the record with that row id current; false, moving nothing, when there is none.
    bool GoToRow(qint64 rowId);
    Outcome<ChangeSet> Write(const FieldValues& values);
    bool Delete();
    Outcome<ChangeSet> Purge();

    // From the current record on, makes the first record that meets the condition current.
    bool Find(const RecordCondition& condition);
    // The sum of a number field over the records that meet the condition, in record order.
    double Sum(const QString& numberField, const RecordCondition& condition = RecordCondition::All());
    // Visits, in record order and a batch at a time, the records that meet the condition: their
    // indexes (from 0) and numbers (0 without a value); one pass, the current record stays.
    void VisitNumbers(const QString& numberField, const RecordCondition& condition,
                      const RecordImage::NumbersVisit& visit);
    double Maximum(const QString& numberField);
    // Visits, in record order, the numbers (0 without a value) of the records of the file at path
    // whose date field lies in the month of a DateInMonth condition: the numbers VisitNumbers
    // would visit once the file is open, read straight from the file on a read-only connection of
    // its own after the checks of Open(path, expected), without reading every record and without
    // touching any store. False, with nothing visited, for another condition or a file refused or
    // unreadable; nothing is written to standard error.
    static bool VisitMonthInFile(const QString& path, const Layout& expected, const QString& numberField,
                                 const RecordCondition& condition, const std::function<void(double)>& visit);
    // Reads the file at path on a thread of its own, as Open(path, expected) would but on a
    // connection of its own and without touching this store meanwhile. The next Open of the
    // path waits for that read to end (calling the waiting function around the wait, if it has
    // to wait) and then keeps its image, unless the file changed since it was read; a file
    // refused there is opened afresh, and refused, by that Open. Gives what becomes ready when
    // that read ends, so that other background work can keep out of its way.
    std::shared_future<void> ReadInBackground(const QString& path, const Layout& expected);
    // The summary of the ledger file at path (store/ledger_summary.h) from its companion, while
    // the companion was made from the file exactly as it is now; null otherwise. Costs a check of
    // the file's status and header, not a read of its records.
    std::shared_ptr<const LedgerSummary> CurrentSummary(const QString& path);
    // The same summary, with its first records, while the background read of the path has not
    // ended yet: what a ledger page shows at once instead of waiting for that read (an Open now
    // would wait). Null once the read ended, and whenever CurrentSummary is null or the summary
    // keeps no first records.
    std::shared_ptr<const LedgerSummary> SummaryWhileReading(const QString& path);
    // Brings the companion of every ledger whose kept image is current up to date with it (at
    // the end of a session, so that the next one starts from its changes).
    void KeepSummaries();
    // Called with true before an Open waits for a background read, with false after.
    void SetWaitingFunction(std::function<void(bool waiting)> waiting) { waiting_ = std::move(waiting); }
    // Visits every record in file order without moving the current record.
    void Scan(const std::function<void(const RecordView&)>& visit);
    // Every record of the open file as it stands now.
    RecordTable Table() const;

    // A snapshot read: the records of the file at path as they are now, with the checks of
    // Open(path) (and of Open(path, *expected) when given), without moving or closing the
    // cursor's file. The kept image serves when it is current; otherwise the file is read afresh
    // and kept for the next snapshot or Open. A file changed by another program is read as it is
    // now. The cursor's own file is read as it is on the disk too, marks and all untouched.
    Outcome<RecordTable> Snapshot(const QString& path, const std::optional<Layout>& expected = std::nullopt);

    // Creates a new, empty record file with the given layout; fails if the path exists. The file
    // is made and synced under a name of its own beside the path and then linked into place, so
    // that no program ever sees it half made; when two create one path at once, one succeeds and
    // the other fails, finding the file there.
    static Outcome<> Create(const QString& path, const Layout& layout);

    // The records of each file of a change set as they are under its write lock, by path.
    using LockedTables = std::map<QString, RecordTable>;
    // A change set decided under the write lock of every file it may touch, from those files as
    // they are then (a log checked and appended with the records it names), or why nothing is
    // to be written.
    using Decision = std::function<Outcome<ChangeSet>(const LockedTables& locked)>;
    // The one way record files change. Takes the write lock of every file the set names, in one
    // fixed order (one connection, the other files attached), brings each kept image up to date
    // with its file, checks every overwrite's and removal's seen values in every field against
    // the file (and that no record holds a row an insert puts back), and commits all files in
    // one durable transaction: every file changes or none does. A failed check writes nothing
    // and gives ChangedElsewhereReason(). With a change route the checked set goes there before
    // the commit, and the files take the set it gives back, or nothing and its reason; a set it
    // refused is decided again once the files have caught up with why. When the files cannot
    // take a set the route already sent, the route says what Apply gives.
    // Gives the set as applied: each insert with its row id.
    // The kept images take the changes, so the next Open of a file costs a check, not a reread.
    Outcome<ChangeSet> Apply(const ChangeSet& set);
    // The same for the set decide gives once the files at paths are locked; decide must not
    // open the files itself, and its set may name only those files.
    Outcome<ChangeSet> Apply(QStringList paths, const Decision& decide);
    // A set already where the change route sends it (the family server's rows, caught up): the
    // files take it as Apply would, without the route, and the cursor stays on its record.
    Outcome<ChangeSet> ApplyFromRoute(QStringList paths, const Decision& decide);
    // Tells each applied set's files, and, once WatchFolder is called on it, every change by
    // another program to the data folder.
    ChangeNotices& Notices() { return notices_; }

private:
    // Per column, the value the store last gave out for one record; nullopt where it gave none.
    using KnownValues = std::vector<std::optional<FieldValue>>;
    // A copy of the file's image of its own to change, when a table handed out shares it.
    static RecordImage& ImageForChange(OpenFile& file);

    Outcome<> OpenChecked(const QString& path, const std::optional<Layout>& expected);
    // The kept file of the path when it is current (and has the expected fields), else the file
    // read afresh and kept.
    Outcome<std::shared_ptr<OpenFile>> KeptFile(const QString& path, const std::optional<Layout>& expected);
    Outcome<std::shared_ptr<OpenFile>> OpenAfresh(const QString& path, const std::optional<Layout>& expected);
    // Checks the schema and reads every record, within the caller's transaction.
    Outcome<> ReadRecords(OpenFile& file, const Layout& layout, const QString& path);
    bool CanWrite(const FieldValues* values) const;
    // The file a change set writes at path: the cursor's own, else the kept one; a file put in
    // the path's place meanwhile is opened afresh.
    Outcome<std::shared_ptr<OpenFile>> FileToChange(const QString& path);
    // Apply's transaction over files in the order of paths; *again when a file was found
    // replaced under the lock, or the change route refused a set it asks to be decided again,
    // so that Apply takes the locks again.
    enum class Again { No, Replaced, Refused };
    Outcome<ChangeSet> ApplyLocked(const QStringList& paths, std::vector<std::shared_ptr<OpenFile>>& files,
                                   const Decision& decide, Again* again);
    Outcome<ChangeSet> WriteLocked(const QStringList& paths, std::vector<std::shared_ptr<OpenFile>>& files,
                                   const Decision& decide, Again* again);
    KnownValues KnownValuesOf(qint64 index) const;
    // Every field of the record at index as this store gave it out: the image's values, what
    // Read last returned for a column the image does not hold, else the file's value now.
    FieldValues SeenValuesOf(qint64 index) const;
    // Makes the record with this row current, else the one that took its place.
    void FollowRow(qint64 rowId);
    std::vector<char> Matches(const RecordCondition& condition);
    // Waits for a background read of the path, if there is one, and keeps what it read.
    void TakeBackgroundRead(const QString& path);
    void NoteFailure(int resultCode, const char* during);
    void NoteDamage(int resultCode, const QString& path);

    std::map<QString, std::shared_ptr<OpenFile>> kept_;
    std::shared_ptr<OpenFile> file_;
    QString path_;
    qint64 position_ = 0;                  // 0 before the first record, 1..count on a record, count + 1 past the end
    std::map<qint64, KnownValues> marked_; // row id: the values shown when it was marked
    // The values Read gave out for the current record's columns that the image does not hold.
    mutable std::pair<qint64, KnownValues> shown_;
    std::set<QString> damagedPaths_;
    // Background reads by path: the reading thread and the file it will give (null if refused).
    struct BackgroundRead {
        std::future<std::shared_ptr<OpenFile>> file;
        std::shared_future<void> ended;
        std::thread reader;
    };
    std::map<QString, BackgroundRead> reading_;
    std::map<QString, std::shared_ptr<const KeptSummary>> summaries_; // companions read, by ledger path
    std::function<void(bool)> waiting_;
    ChangeRoute* route_ = nullptr;
    ChangeNotices notices_;
};
