// The one way the store changes record files: a change set applied in one transaction over
// every file it names, after checking every seen value under the write lock of them all.

#include "store/record_store.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "store/change_route.h"
#include "store/open_file.h"
#include "store/record_file.h"
#include "store/sqlite_handle.h"

namespace {

// How often a set takes the write locks again after finding a file replaced meanwhile, or after
// the change route refused it and the files caught up.
constexpr int kReplacedRetries = 3;

QString SchemaName(size_t index) { return index == 0 ? QStringLiteral("main") : QStringLiteral("f%1").arg(index); }

bool Attach(sqlite3* db, const QString& path, const QString& schema)
{
    Statement attach = Prepare(db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema));
    const QByteArray name = QFile::encodeName(path);
    return attach &&
           sqlite3_bind_text(attach.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_step(attach.get()) == SQLITE_DONE;
}

QString SqliteReason(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Runs a prepared change with fresh bindings; the step's result code.
int Run(sqlite3_stmt* statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc;
}

// One file's statements within the transaction, on the connection that writes every file.
class FileWriter {
public:
    FileWriter(sqlite3* db, OpenFile& file, const QString& schema, bool host)
        : db_(db), file_(file), host_(host), table_(host ? QuotedRecordTable() : schema + u'.' + QuotedRecordTable())
    {
    }

    // Whether the row holds exactly the seen values in every field (seen null: no such row).
    // -1 when it cannot be read.
    int Holds(qint64 rowId, const FieldValues* seen)
    {
        sqlite3_stmt* read = Get(host_ ? file_.readRow : read_,
                                 [&] { return QStringLiteral("SELECT * FROM %1 WHERE rowid=?1").arg(table_); });
        if (!read)
            return -1;
        sqlite3_bind_int64(read, 1, rowId);
        const int rc = sqlite3_step(read);
        bool holds = seen ? rc == SQLITE_ROW : rc == SQLITE_DONE;
        const Layout& layout = file_.FileLayout();
        if (seen && holds && seen->size() == layout.size()) {
            for (int column = 0; holds && column < layout.size(); ++column)
                holds = ColumnValue(read, column, layout[column].type) == (*seen)[column];
        } else if (seen) {
            holds = false;
        }
        sqlite3_reset(read);
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? int(holds) : -1;
    }

    int Insert(const RecordInsert& insert, qint64* rowId)
    {
        const qsizetype fields = file_.FileLayout().size();
        sqlite3_stmt* statement = insert.rowId == 0
                                      ? Get(host_ ? file_.insert : insert_, [&] { return InsertSql(false); })
                                      : Get(insertAt_, [&] { return InsertSql(true); });
        if (!statement || !BindValues(statement, insert.values) ||
            (insert.rowId != 0 && sqlite3_bind_int64(statement, int(fields) + 1, insert.rowId) != SQLITE_OK))
            return SQLITE_MISUSE;
        const int rc = Run(statement);
        *rowId = sqlite3_last_insert_rowid(db_);
        return rc;
    }

    int Overwrite(const RecordOverwrite& overwrite)
    {
        const Layout& layout = file_.FileLayout();
        sqlite3_stmt* update = Get(host_ ? file_.update : update_, [&] {
            QStringList assignments;
            for (int i = 0; i < layout.size(); ++i)
                assignments << QStringLiteral("%1=?%2").arg(QuoteIdentifier(layout[i].name)).arg(i + 1);
            return QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?%3")
                .arg(table_, assignments.join(u','), QString::number(layout.size() + 1));
        });
        if (!update || !BindValues(update, overwrite.values) ||
            sqlite3_bind_int64(update, int(layout.size()) + 1, overwrite.rowId) != SQLITE_OK)
            return SQLITE_MISUSE;
        const int rc = Run(update);
        return rc == SQLITE_DONE && sqlite3_changes(db_) != 1 ? SQLITE_NOTFOUND : rc;
    }

    int Remove(qint64 rowId)
    {
        sqlite3_stmt* remove = Get(host_ ? file_.remove : remove_,
                                   [&] { return QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(table_); });
        if (!remove)
            return SQLITE_MISUSE;
        sqlite3_bind_int64(remove, 1, rowId);
        const int rc = Run(remove);
        return rc == SQLITE_DONE && sqlite3_changes(db_) != 1 ? SQLITE_NOTFOUND : rc;
    }

private:
    // The statement, prepared once; the host's are kept with its file for the next change.
    template <typename Sql> sqlite3_stmt* Get(Statement& statement, const Sql& sql)
    {
        if (!statement)
            statement = Prepare(db_, sql());
        return statement.get();
    }

    QString InsertSql(bool atRow) const
    {
        const Layout& layout = file_.FileLayout();
        QStringList names;
        QStringList parameters;
        for (int i = 0; i < layout.size(); ++i) {
            names << QuoteIdentifier(layout[i].name);
            parameters << QStringLiteral("?%1").arg(i + 1);
        }
        if (!atRow)
            return QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(table_, parameters.join(u','));
        names << QStringLiteral("rowid");
        parameters << QStringLiteral("?%1").arg(layout.size() + 1);
        return QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table_, names.join(u','), parameters.join(u','));
    }

    sqlite3* db_;
    OpenFile& file_;
    bool host_;
    // The host's own statements name the main file's table as its cached ones always did.
    QString table_;
    Statement read_, insert_, insertAt_, update_, remove_;
};

// Puts a committed set's changes into a file's image, so that it stays as the file is.
void TakeChanges(RecordImage& image, const FileChanges& changes)
{
    std::vector<qint64> removed;
    for (const RecordRemoval& removal : changes.removals)
        if (const qint64 index = image.IndexOf(removal.rowId); index >= 0)
            removed.push_back(index);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    image.Erase(removed);
    for (const RecordOverwrite& overwrite : changes.overwrites)
        if (const qint64 index = image.IndexOf(overwrite.rowId); index >= 0)
            image.Replace(index, overwrite.values);
    for (const RecordInsert& insert : changes.inserts)
        image.Insert(image.LowerBound(insert.rowId), insert.rowId, insert.values);
}

// The file change counter of a database's header, which every commit in a rollback journal
// mode moves on by one.
std::optional<quint32> ChangeCounter(sqlite3* db)
{
    const QByteArray header = ReadFileHeader(db);
    if (header.size() < 28)
        return std::nullopt;
    const auto byte = [&header](int i) { return quint32(quint8(header[i])); };
    return byte(24) << 24 | byte(25) << 16 | byte(26) << 8 | byte(27);
}

} // namespace

Outcome<ChangeSet> RecordStore::Apply(const ChangeSet& set)
{
    return Apply(set.Paths(), [&set](const LockedTables&) -> Outcome<ChangeSet> { return set; });
}

Outcome<std::shared_ptr<OpenFile>> RecordStore::FileToChange(const QString& path)
{
    if (damagedPaths_.count(path))
        return FailureReason{QStringLiteral("SQLite found it damaged; it will not be written")};
    const bool cursor = file_ && path == path_;
    if (cursor) {
        const std::optional<FileIdentity> identity = Identify(path);
        if (identity && identity->SameFile(file_->identity))
            return file_;
        // The path names another file now (a restore put it in place), which only a connection
        // of its own can see.
        kept_.erase(path);
        Outcome<std::shared_ptr<OpenFile>> file = OpenAfresh(path, file_->expected);
        if (!file) {
            CloseAll();
            return file;
        }
        kept_[path] = *file;
        file_ = *file;
        return file;
    }
    return KeptFile(path, std::nullopt);
}

Outcome<ChangeSet> RecordStore::Apply(QStringList paths, const Decision& decide)
{
    // One fixed order, so that two programs applying sets over the same files never wait for
    // each other's locks in a circle.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (paths.isEmpty())
        return ChangeSet{};
    for (int attempt = 0;; ++attempt) {
        std::vector<std::shared_ptr<OpenFile>> files;
        for (const QString& path : paths) {
            Outcome<std::shared_ptr<OpenFile>> file = FileToChange(path);
            if (!file)
                return FailureReason{file.Reason()};
            files.push_back(file.Take());
        }
        Again again = Again::No;
        Outcome<ChangeSet> applied = ApplyLocked(paths, files, decide, &again);
        // A refused set is decided again only from files that have caught up with the refusal.
        if (again == Again::Refused && (attempt == kReplacedRetries || !route_->CaughtUpToDecideAgain()))
            again = Again::No;
        if (again == Again::No) {
            if (applied)
                notices_.Tell(applied->Paths());
            return applied;
        }
        if (attempt == kReplacedRetries)
            return FailureReason{QStringLiteral("a file keeps being replaced; nothing written")};
    }
}

Outcome<ChangeSet> RecordStore::ApplyFromRoute(QStringList paths, const Decision& decide)
{
    ChangeRoute* const route = std::exchange(route_, nullptr);
    const qint64 row = CurrentRowId();
    const bool pastEnd = PastEnd();
    Outcome<ChangeSet> applied = Apply(std::move(paths), decide);
    route_ = route;
    // Records put in or taken out before the cursor's move its number, not its record.
    if (pastEnd)
        position_ = RecordCount() + 1;
    else if (row != 0)
        FollowRow(row);
    return applied;
}

Outcome<ChangeSet> RecordStore::ApplyLocked(const QStringList& paths, std::vector<std::shared_ptr<OpenFile>>& files,
                                            const Decision& decide, Again* again)
{
    sqlite3* db = files.front()->db.get();
    size_t attached = 1;
    const auto detach = [&] {
        for (size_t i = 1; i < attached; ++i)
            Execute(db, QStringLiteral("DETACH DATABASE %1").arg(SchemaName(i)).toLatin1().constData());
    };
    // The other files are attached to the first one's connection for the one transaction of
    // all; their commits go through a super-journal, which WAL mode would not keep atomic.
    for (; attached < files.size(); ++attached) {
        const QByteArray schema = SchemaName(attached).toLatin1();
        if (!Attach(db, paths[qsizetype(attached)], QString::fromLatin1(schema)) ||
            !Execute(db, "PRAGMA " + schema + ".synchronous=FULL") ||
            !Execute(db, "PRAGMA " + schema + ".journal_mode=TRUNCATE")) {
            const QString reason = SqliteReason(db);
            ++attached;
            detach();
            return FailureReason{
                QStringLiteral("%1 cannot be opened with the others (%2)").arg(paths[qsizetype(attached - 1)], reason)};
        }
    }
    Outcome<ChangeSet> applied = WriteLocked(paths, files, decide, again);
    detach();
    return applied;
}

Outcome<ChangeSet> RecordStore::WriteLocked(const QStringList& paths, std::vector<std::shared_ptr<OpenFile>>& files,
                                            const Decision& decide, Again* again)
{
    sqlite3* db = files.front()->db.get();
    // The write lock of every file, taken in the order attached and held until the commit.
    if (!Execute(db, "BEGIN IMMEDIATE"))
        return FailureReason{QStringLiteral("the files cannot be locked for writing (%1)").arg(SqliteReason(db))};
    const auto abandon = [db](const QString& reason) {
        Execute(db, "ROLLBACK");
        return Outcome<ChangeSet>(FailureReason{reason});
    };
    LockedTables tables;
    for (size_t i = 0; i < files.size(); ++i) {
        OpenFile& file = *files[i];
        const QString& path = paths[qsizetype(i)];
        const std::optional<FileIdentity> now = Identify(path);
        if (!now || !now->SameFile(file.identity)) {
            *again = Again::Replaced;
            kept_.erase(path);
            return abandon(QStringLiteral("%1 was replaced while it was being written").arg(path));
        }
        if (!file.StillCurrent(path)) {
            // Read on the file's own connection, which checks its fields again: the lock held
            // here keeps the file as it is.
            const bool own = i == 0;
            if (!own)
                Execute(file.db.get(), "BEGIN");
            const Outcome<> read = ReadRecords(file, file.FileLayout(), path);
            if (!own)
                Execute(file.db.get(), "COMMIT");
            if (!read) {
                // A file no longer ours is never written again by this store's kept image.
                ReportRefusal(path, read.Reason());
                kept_.erase(path);
                if (files[i] == file_)
                    CloseAll();
                return abandon(read.Reason());
            }
            file.identity = *now;
        }
        RecordTable& table = tables[path];
        table.image_ = file.image;
        table.file_ = files[i];
    }
    Outcome<ChangeSet> decided = decide(tables);
    if (!decided)
        return abandon(decided.Reason());
    ChangeSet set = decided.Take();
    for (FileChanges& changes : set.Files()) {
        const qsizetype index = paths.indexOf(changes.path);
        if (index < 0)
            return abandon(QStringLiteral("%1 was not locked for this change").arg(changes.path));
        OpenFile& file = *files[size_t(index)];
        const Layout& layout = file.FileLayout();
        FileWriter writer(db, file, SchemaName(size_t(index)), index == 0);
        const auto fits = [&](const FieldValues& values) { return FitsLayout(layout, values); };
        for (const RecordOverwrite& overwrite : changes.overwrites)
            if (!fits(overwrite.values))
                return abandon(QStringLiteral("a record does not fit the fields of %1").arg(changes.path));
        for (const RecordInsert& insert : changes.inserts)
            if (!fits(insert.values))
                return abandon(QStringLiteral("a record does not fit the fields of %1").arg(changes.path));
        // Every seen value against the file as it is under the lock.
        int rc = SQLITE_DONE;
        const auto check = [&](int holds) {
            if (holds < 0)
                rc = sqlite3_extended_errcode(db);
            return holds == 1;
        };
        for (const RecordOverwrite& overwrite : changes.overwrites)
            if (!check(writer.Holds(overwrite.rowId, &overwrite.seen)))
                return abandon(rc == SQLITE_DONE ? ChangedElsewhereReason() : SqliteReason(db));
        for (const RecordRemoval& removal : changes.removals)
            if (!check(writer.Holds(removal.rowId, &removal.seen)))
                return abandon(rc == SQLITE_DONE ? ChangedElsewhereReason() : SqliteReason(db));
        for (const RecordInsert& insert : changes.inserts)
            if (insert.rowId != 0 && !check(writer.Holds(insert.rowId, nullptr)))
                return abandon(rc == SQLITE_DONE ? ChangedElsewhereReason() : SqliteReason(db));
    }
    // Checked here, the set goes where it must first (the family server), which gives the row ids.
    if (route_) {
        Outcome<ChangeSet> routed = route_->Route(set);
        if (!routed) {
            *again = Again::Refused;
            return abandon(routed.Reason());
        }
        set = routed.Take();
    }
    // From here on the set is where the route sent it: the files not taking it is no refusal.
    const auto notWritten = [&](const QString& reason) {
        Outcome<ChangeSet> failed = abandon(reason);
        return route_ ? route_->NotWritten(set, reason) : failed;
    };
    for (FileChanges& changes : set.Files()) {
        const qsizetype index = paths.indexOf(changes.path);
        if (index < 0)
            return notWritten(QStringLiteral("%1 was not locked for this change").arg(changes.path));
        FileWriter writer(db, *files[size_t(index)], SchemaName(size_t(index)), index == 0);
        int rc = SQLITE_DONE;
        for (const RecordRemoval& removal : changes.removals)
            if ((rc = writer.Remove(removal.rowId)) != SQLITE_DONE)
                break;
        for (size_t i = 0; rc == SQLITE_DONE && i < changes.overwrites.size(); ++i)
            rc = writer.Overwrite(changes.overwrites[i]);
        for (size_t i = 0; rc == SQLITE_DONE && i < changes.inserts.size(); ++i)
            rc = writer.Insert(changes.inserts[i], &changes.inserts[i].rowId);
        if (rc != SQLITE_DONE) {
            NoteDamage(rc, changes.path);
            return notWritten(QStringLiteral("%1 cannot be written (%2)").arg(changes.path, SqliteReason(db)));
        }
    }
    // Under the lock no other program commits, so each attached file's change counter is now
    // the one just before this commit.
    std::vector<std::optional<quint32>> countersBefore(files.size());
    for (size_t i = 1; i < files.size(); ++i)
        countersBefore[i] = ChangeCounter(files[i]->db.get());
    if (const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        const QString reason = SqliteReason(db);
        NoteDamage(rc, paths.front());
        return notWritten(QStringLiteral("the changes cannot be committed (%1)").arg(reason));
    }
    if (route_)
        route_->Written();
    for (const FileChanges& changes : set.Files()) {
        const size_t index = size_t(paths.indexOf(changes.path));
        OpenFile& file = *files[index];
        TakeChanges(ImageForChange(file), changes);
        // Another connection wrote an attached file: its own connection counts that as a change
        // by another, which its image has now taken.
        if (index != 0)
            file.dataVersion = PragmaInteger(file.db.get(), "PRAGMA data_version").value_or(file.dataVersion);
    }
    for (size_t i = 0; i < files.size(); ++i)
        if (const auto identity = Identify(paths[qsizetype(i)]); identity && identity->SameFile(files[i]->identity))
            files[i]->identity = *identity;
    // The locks ended with the commit: another program may have committed to an attached file
    // before its data version and status were read just now. Only when its counter moved by this
    // commit alone do they stand for the image; otherwise the image is read afresh next time.
    for (size_t i = 1; i < files.size(); ++i) {
        const std::optional<quint32> after = ChangeCounter(files[i]->db.get());
        if (!countersBefore[i] || !after || *after != *countersBefore[i] + 1)
            files[i]->dataVersion = -1;
    }
    return set;
}

void RecordStore::NoteDamage(int resultCode, const QString& path)
{
    if (IsDamage(resultCode) && damagedPaths_.insert(path).second)
        ReportRefusal(path, QStringLiteral("SQLite found it damaged while it was written; it will not be written"));
}
