// The batch append: many records to one record file and its companion in one transaction,
// decided under the write lock of both.

#include "store/record_store.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

#include "store/open_file.h"
#include "store/record_file.h"
#include "store/sqlite_handle.h"

namespace {

constexpr char kCompanion[] = "companion";
constexpr int kPlannedLockWaitMs = 5000;

// Inserts the records into the records table of the named database; their row ids.
std::optional<std::vector<qint64>> InsertAll(sqlite3* db, const char* schema, const Layout& layout,
                                             const std::vector<FieldValues>& records)
{
    std::vector<qint64> rowIds;
    if (records.empty())
        return rowIds;
    QStringList parameters;
    for (int i = 1; i <= layout.size(); ++i)
        parameters << QStringLiteral("?%1").arg(i);
    Statement insert = Prepare(db, QStringLiteral("INSERT INTO %1.%2 VALUES(%3)")
                                       .arg(QLatin1String(schema), QuotedRecordTable(), parameters.join(u',')));
    if (!insert)
        return std::nullopt;
    rowIds.reserve(records.size());
    for (const FieldValues& values : records) {
        if (!BindValues(insert.get(), values))
            return std::nullopt;
        const int rc = sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
        sqlite3_clear_bindings(insert.get());
        if (rc != SQLITE_DONE)
            return std::nullopt;
        rowIds.push_back(sqlite3_last_insert_rowid(db));
    }
    return rowIds;
}

bool Attach(sqlite3* db, const QString& path, const QString& schema)
{
    Statement attach = Prepare(db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema));
    const QByteArray name = QFile::encodeName(path);
    return attach &&
           sqlite3_bind_text(attach.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_step(attach.get()) == SQLITE_DONE;
}

// The records of the main file in record order, each value as its field's type reads it.
bool ReadAll(sqlite3* db, const Layout& layout, std::vector<FieldValues>* records)
{
    Statement select = Prepare(db, QStringLiteral("SELECT * FROM main.%1 ORDER BY rowid").arg(QuotedRecordTable()));
    if (!select)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        FieldValues values;
        for (int i = 0; i < layout.size(); ++i)
            values << ColumnValue(select.get(), i, layout[i].type);
        records->push_back(std::move(values));
    }
    return rc == SQLITE_DONE;
}

QString SqliteReason(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

} // namespace

Outcome<> RecordStore::AppendBatch(const QString& path, const std::vector<FieldValues>& records,
                                   const QString& companionPath, const std::vector<FieldValues>& companionRecords)
{
    return AppendDecided(path, companionPath, [&](const RecordTable&) -> Outcome<Batch> {
        return Batch{records, companionRecords};
    });
}

Outcome<> RecordStore::AppendDecided(const QString& path, const QString& companionPath, const BatchDecision& decide)
{
    CloseAll();
    if (!refusal_.isEmpty())
        return FailureReason{refusal_};
    if (path == companionPath)
        return FailureReason{QStringLiteral("a file cannot be its own companion")};
    // The checks of Open for both, before anything is written.
    Outcome<std::shared_ptr<OpenFile>> companion = KeptFile(companionPath, std::nullopt);
    if (!companion)
        return FailureReason{companion.Reason()};
    Outcome<std::shared_ptr<OpenFile>> file = KeptFile(path, std::nullopt);
    if (!file)
        return FailureReason{file.Reason()};
    if (damagedPaths_.count(path) || damagedPaths_.count(companionPath))
        return FailureReason{QStringLiteral("SQLite found it damaged; it will not be written")};
    // The file's own connection writes, so that its kept image can take the records after the
    // commit; the companion is attached to it for the one transaction of both.
    const std::shared_ptr<OpenFile> ledger = file.Take();
    sqlite3* db = ledger->db.get();
    if (!Attach(db, companionPath, QString::fromLatin1(kCompanion))) {
        const QString reason = SqliteReason(db);
        return FailureReason{QStringLiteral("the companion cannot be opened with it (%1)").arg(reason)};
    }
    const Outcome<> written = WriteBatch(*ledger, path, **companion, companionPath, decide);
    Execute(db, "DETACH DATABASE companion");
    // The companion changed on another connection than its own: its next Open reads it afresh.
    kept_.erase(companionPath);
    if (!written)
        kept_.erase(path);
    return written;
}

Outcome<> RecordStore::WriteBatch(OpenFile& file, const QString& path, OpenFile& companion,
                                  const QString& companionPath, const BatchDecision& decide)
{
    sqlite3* db = file.db.get();
    // Both files commit together through a super-journal; each commit reaches the disk first.
    if (!Execute(db, "PRAGMA companion.synchronous=FULL") || !Execute(db, "PRAGMA companion.journal_mode=TRUNCATE"))
        return FailureReason{QStringLiteral("the companion cannot be set up (%1)").arg(SqliteReason(db))};
    // The write lock of both files, held until the commit.
    if (!Execute(db, "BEGIN IMMEDIATE"))
        return FailureReason{QStringLiteral("the files cannot be locked for writing (%1)").arg(SqliteReason(db))};
    const auto abandon = [db](const QString& reason) {
        Execute(db, "ROLLBACK");
        return Outcome<>(FailureReason{reason});
    };
    // Under the lock: each file is still the one checked, its image as the file is now.
    const std::optional<FileIdentity> fileNow = Identify(path);
    const std::optional<FileIdentity> companionNow = Identify(companionPath);
    if (!fileNow || !fileNow->SameFile(file.identity) || !companionNow || !companionNow->SameFile(companion.identity))
        return abandon(QStringLiteral("a file was replaced while it was being written"));
    const std::optional<Layout> companionLayout = ReadRecordLayout(db, QString::fromLatin1(kCompanion));
    if (companionLayout != companion.FileLayout())
        return abandon(QStringLiteral("the companion's fields changed while it was being written"));
    if (!file.StillCurrent(path)) {
        if (const Outcome<> read = ReadRecords(file, file.FileLayout(), path); !read)
            return abandon(read.Reason());
        file.identity = *fileNow;
    }
    if (!companion.StillCurrent(companionPath)) {
        // Read on the companion's own connection: the lock held here keeps it as it is.
        Execute(companion.db.get(), "BEGIN");
        const Outcome<> read = ReadRecords(companion, companion.FileLayout(), companionPath);
        Execute(companion.db.get(), "COMMIT");
        if (!read)
            return abandon(read.Reason());
        companion.identity = Identify(companionPath).value_or(companion.identity);
    }
    RecordTable companionTable;
    companionTable.image_ = companion.image;
    companionTable.file_ = kept_[companionPath];
    Outcome<Batch> batch = decide(companionTable);
    if (!batch)
        return abandon(batch.Reason());
    for (const FieldValues& values : batch->records)
        if (!FitsLayout(file.FileLayout(), values))
            return abandon(QStringLiteral("a record does not fit the fields of %1").arg(path));
    for (const FieldValues& values : batch->companionRecords)
        if (!FitsLayout(companion.FileLayout(), values))
            return abandon(QStringLiteral("a record does not fit the fields of %1").arg(companionPath));
    const std::optional<std::vector<qint64>> rowIds = InsertAll(db, "main", file.FileLayout(), batch->records);
    if (!rowIds || !InsertAll(db, kCompanion, companion.FileLayout(), batch->companionRecords))
        return abandon(QStringLiteral("the records cannot be written (%1)").arg(SqliteReason(db)));
    if (!Execute(db, "COMMIT")) {
        const QString reason = SqliteReason(db);
        return abandon(QStringLiteral("the records cannot be committed (%1)").arg(reason));
    }
    // The file's own connection wrote, so its image stays current with the rows put in.
    RecordImage& image = ImageForChange(file);
    for (size_t i = 0; i < rowIds->size(); ++i)
        image.Insert(image.LowerBound((*rowIds)[i]), (*rowIds)[i], batch->records[i]);
    file.identity = Identify(path).value_or(file.identity);
    return {};
}

bool RecordStore::AppendPlanned(const QStringList& paths, const BatchPlan& plan)
{
    if (paths.isEmpty() || QSet<QString>(paths.cbegin(), paths.cend()).size() != paths.size())
        return false;
    std::vector<Layout> layouts;
    for (const QString& path : paths) {
        if (!Open(path) || !CanWrite(nullptr)) {
            CloseAll();
            return false;
        }
        layouts.push_back(FileLayout());
        CloseAll();
    }
    Outcome<SqliteHandle> connection = OpenConnection(paths.front(), ConnectionUse::ReadWrite);
    if (!connection)
        return false;
    sqlite3* db = connection->get();
    // Several programs may plan at once; each waits its turn a little longer than a change does.
    sqlite3_busy_timeout(db, kPlannedLockWaitMs);
    QStringList schemas{QStringLiteral("main")};
    for (qsizetype i = 1; i < paths.size(); ++i) {
        schemas << QStringLiteral("part%1").arg(i);
        if (!Attach(db, paths[i], schemas.back()))
            return false;
    }
    for (const QString& schema : schemas)
        if (!Execute(db, QStringLiteral("PRAGMA %1.synchronous=FULL").arg(schema).toLatin1().constData()) ||
            !Execute(db, QStringLiteral("PRAGMA %1.journal_mode=TRUNCATE").arg(schema).toLatin1().constData()))
            return false;
    // BEGIN IMMEDIATE takes the write lock of every attached file, in the order of the paths,
    // before plan reads them; another program doing the same waits for it (the busy timeout).
    bool written = Execute(db, "BEGIN IMMEDIATE");
    if (!written)
        return false;
    for (size_t i = 0; i < layouts.size() && written; ++i)
        written = ReadRecordLayout(db, schemas[qsizetype(i)]) == layouts[i];
    std::vector<FieldValues> first;
    written = written && ReadAll(db, layouts.front(), &first);
    const std::optional<std::vector<std::vector<FieldValues>>> records = written ? plan(first) : std::nullopt;
    written = records && records->size() == layouts.size();
    for (size_t i = 0; written && i < layouts.size(); ++i)
        written = std::all_of((*records)[i].cbegin(), (*records)[i].cend(),
                              [&](const FieldValues& values) { return FitsLayout(layouts[i], values); }) &&
                  InsertAll(db, schemas[qsizetype(i)].toLatin1().constData(), layouts[i], (*records)[i]);
    written = written && Execute(db, "COMMIT");
    if (!written)
        Execute(db, "ROLLBACK");
    for (const QString& path : paths)
        kept_.erase(path);
    return written;
}
