// The record store's opening and keeping of files: Open, the kept images, background reads and
// snapshot reads.

#include "store/record_store.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/open_file.h"
#include "store/record_file.h"
#include "store/record_store_summary.h"
#include "store/sqlite_handle.h"

// Keeps opened files by path, so that a later open or snapshot of the same path can reuse the
// connection and image instead of rereading. Open and Snapshot get files through KeptFile, which
// first takes in a background read of the path, then tests the kept entry, and only then reads
// afresh. Files are shared by pointer, so dropping a kept entry leaves the cursor's file and the
// tables already handed out intact. The reading thread gets copies of its arguments and hands its
// result back through a future, which the store collects itself.
RecordStore::RecordStore() = default;

RecordStore::~RecordStore()
{
    // A std::thread destroyed while still joinable ends the process, so the store waits here for
    // reads nobody collected.
    for (auto& [path, read] : reading_)
        read.reader.join();
}

Outcome<> RecordStore::ReadRecords(OpenFile& file, const Layout& layout, const QString& path)
{
    bool damaged = false;
    Outcome<> read = ReadImage(file, layout, &damaged);
    if (damaged)
        damagedPaths_.insert(path);
    return read;
}

Outcome<std::shared_ptr<OpenFile>> RecordStore::OpenAfresh(const QString& path, const std::optional<Layout>& expected)
{
    FileReading reading = ReadFileAlone(path, expected);
    // ReadFileAlone has no access to the store, so its findings are recorded here. A background
    // read passes on only the file; a refusal there shows up as null and is reported once KeptFile
    // comes here.
    if (reading.damaged)
        damagedPaths_.insert(path);
    if (!reading.file) {
        ReportRefusal(path, reading.refusal);
        return FailureReason{reading.refusal};
    }
    return reading.file;
}

Outcome<std::shared_ptr<OpenFile>> RecordStore::KeptFile(const QString& path, const std::optional<Layout>& expected)
{
    // This must come before the lookup, since it may put the entry there that the lookup is to
    // find.
    TakeBackgroundRead(path);
    const auto kept = kept_.find(path);
    if (kept != kept_.end() && kept->second->StillCurrent(path) &&
        (!expected || kept->second->FileLayout() == *expected))
        return kept->second;
    // Dropped before the new read, so that a failed read leaves no outdated entry behind. A
    // current file with other fields than expected ends here too.
    if (kept != kept_.end())
        kept_.erase(kept);
    Outcome<std::shared_ptr<OpenFile>> file = OpenAfresh(path, expected);
    if (file)
        kept_[path] = *file;
    return file;
}

Outcome<> RecordStore::Open(const QString& path) { return OpenChecked(path, std::nullopt); }

Outcome<> RecordStore::Open(const QString& path, const Layout& expected) { return OpenChecked(path, expected); }

Outcome<> RecordStore::OpenChecked(const QString& path, const std::optional<Layout>& expected)
{
    // Closing first means a failed open leaves no file open, and marks are lost even when the same
    // path is reopened. The kept entries stay.
    CloseAll();
    Outcome<std::shared_ptr<OpenFile>> file = KeptFile(path, expected);
    if (!file)
        return FailureReason{file.Reason()};
    file_ = file.Take();
    path_ = path;
    // In an empty file 1 is already count + 1, so the cursor then stands past the end.
    position_ = 1;
    return {};
}

Outcome<RecordTable> RecordStore::Snapshot(const QString& path, const std::optional<Layout>& expected)
{
    // The cursor's file may stand behind the disk; its image stays as the cursor shows it, and
    // the snapshot reads the file on a connection of its own.
    std::shared_ptr<OpenFile> file;
    if (file_ && path == path_ && file_->StillCurrent(path) && (!expected || file_->FileLayout() == *expected)) {
        file = file_;
    } else {
        // Only the map's entry goes: file_ still holds the cursor's file, so KeptFile can read a
        // second one beside it.
        if (file_ && path == path_)
            kept_.erase(path);
        Outcome<std::shared_ptr<OpenFile>> kept = KeptFile(path, expected);
        if (!kept)
            return FailureReason{kept.Reason()};
        file = kept.Take();
    }
    RecordTable table;
    // The image is taken before the move, which leaves file null.
    table.image_ = file->image;
    table.file_ = std::move(file);
    return table;
}

std::shared_future<void> RecordStore::ReadInBackground(const QString& path, const Layout& expected)
{
    if (const auto running = reading_.find(path); running != reading_.end())
        return running->second.ended;
    std::promise<std::shared_ptr<OpenFile>> promise;
    std::promise<void> ended;
    BackgroundRead& read = reading_[path];
    read.file = promise.get_future();
    read.ended = ended.get_future().share();
    // A ledger's companion is made afresh on the way when it no longer holds for the file.
    read.reader = std::thread([path, expected, kind = LedgerKindOfPath(path), promise = std::move(promise),
                               ended = std::move(ended)]() mutable {
        std::shared_ptr<OpenFile> file = ReadFileAlone(path, expected).file;
        if (file && kind)
            KeepSummaryOf(path, *file, *kind);
        promise.set_value(std::move(file));
        ended.set_value();
    });
    return read.ended;
}

void RecordStore::TakeBackgroundRead(const QString& path)
{
    const auto read = reading_.find(path);
    if (read == reading_.end())
        return;
    // A zero timeout only asks whether the result is there; the waiting function is called only if
    // get() below would block.
    const bool wait = read->second.file.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (wait && waiting_)
        waiting_(true);
    std::shared_ptr<OpenFile> file = read->second.file.get();
    read->second.reader.join();
    reading_.erase(read);
    if (wait && waiting_)
        waiting_(false);
    // The image read is taken unless the store holds a current one, or the file changed since.
    const auto kept = kept_.find(path);
    // A null file was refused. A current kept entry wins over the new read, so the path keeps the
    // file that others may already share.
    if (file && (kept == kept_.end() || !kept->second->StillCurrent(path)) && file->StillCurrent(path))
        kept_[path] = std::move(file);
}

void RecordStore::CloseAll()
{
    file_.reset();
    path_.clear();
    marked_.clear();
    shown_ = {};
    position_ = 0;
}

bool RecordStore::VisitMonthInFile(const QString& path, const Layout& expected, const QString& numberField,
                                   const RecordCondition& condition, const std::function<void(double)>& visit)
{
    if (condition.kind() != RecordCondition::Kind::DateInMonth)
        return false;
    const auto columnOf = [&](const QString& name) {
        // A name not found gives expected.size(), which the range checks below turn into false.
        return int(std::find_if(expected.cbegin(), expected.cend(), [&](const Field& f) { return f.name == name; }) -
                   expected.cbegin());
    };
    const int numberColumn = columnOf(numberField);
    const int dateColumn = columnOf(condition.field());
    if (numberColumn >= expected.size() || expected[numberColumn].type != FieldType::Number ||
        dateColumn >= expected.size() || expected[dateColumn].type != FieldType::Date)
        return false;
    const Outcome<CheckedConnection> connection = ConnectRecordFile(path, ConnectionUse::ReadOnly);
    if (!connection)
        return false;
    sqlite3* db = connection->db.get();
    // Every text of a date in the month starts with "yyyy-MM-" and so sorts between that prefix
    // and "yyyy-MM." (which also holds in a file's UTF-16 encodings); a stored blob reads as the
    // text of its bytes. The candidates' texts are then read as the image reads them.
    const QByteArray from = QStringLiteral("%1-%2-")
                                .arg(condition.year(), 4, 10, QLatin1Char('0'))
                                .arg(condition.month(), 2, 10, QLatin1Char('0'))
                                .toLatin1();
    // '.' directly follows '-' in ASCII: for March 2024 the bounds are "2024-03-" and "2024-03.",
    // so "2024-03-31" falls inside and "2024-04-01" outside.
    const QByteArray to = from.left(from.size() - 1) + '.';
    const QString date = QuoteIdentifier(condition.field());
    // One transaction makes the schema check and the select see the same state of the file.
    Execute(db, "BEGIN");
    std::vector<std::pair<qint64, double>> numbers;
    bool read = bool(CheckRecordSchema(db, connection->layout, expected));
    Statement select;
    // SQLite sorts blobs after every text, so the text bounds miss them; the second condition
    // brings them in from any month, and the loop drops the wrong ones.
    if (read)
        select = Prepare(db, QStringLiteral("SELECT rowid, %1, %2 FROM %3 WHERE (%2>=?1 AND %2<?2) OR %2>=x''")
                                 .arg(QuoteIdentifier(numberField), date, QuotedRecordTable()));
    // SQLITE_STATIC means SQLite keeps no copy, so both byte arrays must outlive the statement.
    read = read && select &&
           sqlite3_bind_text(select.get(), 1, from.constData(), int(from.size()), SQLITE_STATIC) == SQLITE_OK &&
           sqlite3_bind_text(select.get(), 2, to.constData(), int(to.size()), SQLITE_STATIC) == SQLITE_OK;
    int rc = SQLITE_ROW;
    while (read && (rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const QDate day = AsDate(ColumnValue(select.get(), 2, FieldType::Date));
        // An invalid QDate has year and month 0, so text that is no date matches no real month.
        if (day.year() == condition.year() && day.month() == condition.month())
            numbers.emplace_back(sqlite3_column_int64(select.get(), 0),
                                 AsNumber(ColumnValue(select.get(), 1, FieldType::Number)));
    }
    select.reset();
    Execute(db, "COMMIT");
    // Numbers are gathered first and visited only after SQLITE_DONE, so a read that breaks off
    // midway visits nothing.
    if (!read || rc != SQLITE_DONE)
        return false;
    // The index gives the candidates in date order; the sum goes in record order.
    std::sort(numbers.begin(), numbers.end());
    for (const auto& [rowId, number] : numbers)
        visit(number);
    return true;
}

Outcome<> RecordStore::Create(const QString& path, const Layout& layout) { return CreateRecordFile(path, layout); }
