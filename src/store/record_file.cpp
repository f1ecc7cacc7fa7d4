/*
 * Opens, checks and creates record files and reads typed values out of their rows. For an existing
 * file ConnectRecordFile goes from file status to connection, header, ids and column types, and
 * hands back the layout; comparing the whole schema is left to CheckRecordSchema. That check and
 * the creation of files build their SQL with the same functions, so altering the text these
 * produce would refuse files made earlier. Creation works under a temporary name and moves the
 * finished file into place last. The one state shared between calls is the lock wait, read at each
 * opening.
 */
#include "store/record_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_sync.h"

namespace {

constexpr qsizetype kHeaderSize = 100;
// Atomic, so that it can be set while another thread opens a connection.
std::atomic<int> lockWaitMs{2000};
// Bytes 18 and 19 of the header: the file format versions for writing and reading, 2 in WAL mode.
constexpr qsizetype kWriteVersionOffset = 18;
constexpr char kWalVersion = 2;

// The names also settle how SQLite stores the values: DATETEXT contains TEXT and so gets text
// affinity, which keeps a date as the text it was written as.
QString TypeName(FieldType type)
{
    switch (type) {
    case FieldType::Number:
        return QStringLiteral("REAL");
    case FieldType::Date:
        return QStringLiteral("DATETEXT");
    case FieldType::Text:
        break;
    }
    return QStringLiteral("TEXT");
}

// The inverse of TypeName for upper-case names; ReadRecordLayout raises the declared type to upper
// case first.
std::optional<FieldType> TypeFromName(const QString& name)
{
    if (name == u"REAL")
        return FieldType::Number;
    if (name == u"DATETEXT")
        return FieldType::Date;
    if (name == u"TEXT")
        return FieldType::Text;
    return std::nullopt;
}

// yyyymmdd, kNoPackedDate for a text that is not a valid yyyy-mm-dd.
qint32 ParsePackedIsoDate(const unsigned char* text, int length)
{
    // The length is tested before the bytes are indexed, and a NULL column arrives here as a null
    // pointer.
    if (!text || length != 10 || text[4] != '-' || text[7] != '-')
        return kNoPackedDate;
    // Gives -1 at the first byte that is no digit, so signs and blanks inside a number are refused
    // too.
    auto digits = [text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    const int day = digits(8, 2);
    // The tests against 0 catch the -1 of digits; a month or day of 0, or 2023-02-29, is left to
    // QDate.
    if (year < 1 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return kNoPackedDate;
    // For 2024-03-15 this is 20240000 + 300 + 15 = 20240315, so packed dates compare in calendar
    // order.
    return year * 10000 + month * 100 + day;
}

QString ColumnText(sqlite3_stmt* statement, int column)
{
    // The byte count is passed along so that a NUL inside the text does not cut it short. A NULL
    // column gives a null pointer and 0 bytes, hence an empty string.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The records table exactly as CreateRecordFile makes it for the layout.
QString TableSql(const Layout& layout)
{
    // A number field a and a date field b give the columns a REAL,b DATETEXT, each name quoted.
    // Spacing and commas matter, because the text is later compared whole with what SQLite has
    // stored.
    QStringList columns;
    for (const Field& field : layout)
        columns << QuoteIdentifier(field.name) + u' ' + TypeName(field.type);
    return QStringLiteral("CREATE TABLE %1(%2)").arg(QuotedRecordTable(), columns.join(u','));
}

// A new file gets an index on each date column that also holds the number columns, so that the
// records of a month are summed from a few pages of the index, without reading every record
// nor seeking each of the month's records on a cold disk. A file without it is as good, only
// slower to sum.
QString IndexName(const Field& field) { return field.name + QStringLiteral("索引"); }

QString IndexSql(const Layout& layout, const Field& date)
{
    // The date comes first so that the entries of one month lie side by side; the numbers follow
    // in field order.
    QStringList columns{QuoteIdentifier(date.name)};
    for (const Field& field : layout)
        if (field.type == FieldType::Number)
            columns << QuoteIdentifier(field.name);
    return QStringLiteral("CREATE INDEX %1 ON %2(%3)")
        .arg(QuoteIdentifier(IndexName(date)), QuotedRecordTable(), columns.join(u','));
}

// One index for each date field; a layout without dates gives an empty list, and the file then has
// the table alone.
QStringList IndexSqls(const Layout& layout)
{
    QStringList sqls;
    for (const Field& field : layout)
        if (field.type == FieldType::Date)
            sqls << IndexSql(layout, field);
    return sqls;
}

// Name and SQL must both match: an index that bears our name but covers other columns is not
// accepted.
bool IsOurIndex(const Layout& layout, const QString& name, const QString& sql)
{
    return std::any_of(layout.cbegin(), layout.cend(), [&](const Field& field) {
        return field.type == FieldType::Date && name == IndexName(field) && sql == IndexSql(layout, field);
    });
}

// The flags for an existing file leave out SQLITE_OPEN_CREATE, so a path that has vanished fails
// to open instead of becoming a new empty database.
int OpenFlags(ConnectionUse use)
{
    switch (use) {
    case ConnectionUse::ReadWrite:
        return SQLITE_OPEN_READWRITE;
    case ConnectionUse::ReadOnly:
        return SQLITE_OPEN_READONLY;
    case ConnectionUse::NewFile:
        break;
    }
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE;
}

// Ids, table and indexes go in as one transaction. On failure the file may be left behind under
// the path given, and CreateRecordFile removes it. The connection is closed on return, before the
// caller syncs the file.
Outcome<> WriteNewRecordFile(const QString& path, const Layout& layout)
{
    Outcome<SqliteHandle> db = OpenConnection(path, ConnectionUse::NewFile);
    if (!db)
        return FailureReason{db.Reason()};
    const QByteArray schema = QStringLiteral("BEGIN; PRAGMA application_id=%1; PRAGMA user_version=%2; %3; COMMIT;")
                                  .arg(kRecordFileApplicationId)
                                  .arg(kRecordFileFormatVersion)
                                  .arg((QStringList{TableSql(layout)} + IndexSqls(layout)).join(u';'))
                                  .toUtf8();
    if (sqlite3_exec(db->get(), schema.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return FailureReason{
            QStringLiteral("its schema cannot be written (%1)").arg(QString::fromUtf8(sqlite3_errmsg(db->get())))};
    return {};
}

} // namespace

// Either version byte being 2 is enough. An empty header, as ReadFileHeader returns on failure,
// counts as not WAL.
bool InWalMode(const QByteArray& header)
{
    return header.size() == kHeaderSize &&
           (header[kWriteVersionOffset] == kWalVersion || header[kWriteVersionOffset + 1] == kWalVersion);
}

QString QuotedRecordTable() { return QuoteIdentifier(QString::fromUtf16(kRecordTableName)); }

QByteArray ReadFileHeader(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return {};
    QByteArray header(kHeaderSize, '\0');
    // SQLite's xRead reports a short read as an error of its own, so a file of 99 bytes gives an
    // empty array and not a header padded with zeros.
    if (file->pMethods->xRead(file, header.data(), int(kHeaderSize), 0) != SQLITE_OK)
        return {};
    return header;
}

Outcome<SqliteHandle> OpenConnection(const QString& path, ConnectionUse use)
{
    sqlite3* raw = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use the
    // same one at once.
    const int opened =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, OpenFlags(use) | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped before the result is looked at, because SQLite usually hands out a handle even when
    // opening fails, and that one must be closed as well.
    SqliteHandle db(raw);
    if (opened != SQLITE_OK) {
        // SQLite refuses a path longer than its own limit, whatever the system allows.
        const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        // Measured in encoded bytes of the absolute path, since SQLite makes a relative path
        // absolute before applying its limit.
        if (vfs && QFile::encodeName(QFileInfo(path).absoluteFilePath()).size() >= vfs->mxPathname)
            return FailureReason{QStringLiteral("路径太长（超过 SQLite 允许的 %1 字节）").arg(vfs->mxPathname)};
        return FailureReason{
            QStringLiteral("SQLite cannot open it (%1)").arg(QString::fromUtf8(sqlite3_errstr(opened)))};
    }
    // Set before any statement runs, so that nothing of the file's own runs untrusted.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // From here on result codes carry detail above their low byte; IsDamage masks it off.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, lockWaitMs.load());
    // A new file is not in place until its maker has synced it whole, so its commits need not
    // wait for the disk one by one.
    Execute(raw, use == ConnectionUse::NewFile ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL");
    if (use == ConnectionUse::ReadWrite && !InWalMode(ReadFileHeader(raw)))
        Execute(raw, "PRAGMA journal_mode=TRUNCATE");
    return db;
}

void SetLockWait(int milliseconds) { lockWaitMs.store(milliseconds); }

// The status change time is compared as well, since a program can set the modification time back
// after writing but not that one. Whether the file is regular is not compared.
bool FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

// stat follows symbolic links, so a link is known by its target. Every failure of stat gives no
// identity, a folder that may not be searched as well as a missing file.
std::optional<FileIdentity> Identify(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev,  status.st_ino,  status.st_size,
                        status.st_mtim, status.st_ctim, S_ISREG(status.st_mode)};
}

Outcome<CheckedConnection> ConnectRecordFile(const QString& path, ConnectionUse use)
{
    // Taken before the opening, so a change made after this moment shows as a difference from the
    // identity and is not mistaken for the state that was read.
    const std::optional<FileIdentity> identity = Identify(path);
    if (!identity)
        return FailureReason{QStringLiteral("the file does not exist")};
    // Tested before the opening, as opening something like a FIFO could block.
    if (!identity->regular)
        return FailureReason{QStringLiteral("it is not a regular file")};
    Outcome<SqliteHandle> db = OpenConnection(path, use);
    if (!db)
        return FailureReason{db.Reason()};
    CheckedConnection connection{db.Take(), {}, *identity};
    sqlite3* raw = connection.db.get();
    // SQLite opens a file of 0 bytes as a valid empty database; here its header reads as empty and
    // the file is refused.
    if (!ReadFileHeader(raw).startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FailureReason{QStringLiteral("it is not a record file")};
    if (PragmaInteger(raw, "PRAGMA application_id") != kRecordFileApplicationId ||
        PragmaInteger(raw, "PRAGMA user_version") != kRecordFileFormatVersion)
        return FailureReason{QStringLiteral("it belongs to another program or format")};
    std::optional<Layout> layout = ReadRecordLayout(raw);
    if (!layout)
        return FailureReason{QStringLiteral("its record layout is not one of ours")};
    connection.layout = std::move(*layout);
    return connection;
}

std::optional<Layout> ReadRecordLayout(sqlite3* db, const QString& schema)
{
    // A missing table is no error to table_info: it yields no rows, and the empty layout is
    // refused at the end.
    Statement info =
        Prepare(db, QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuoteIdentifier(schema), QuotedRecordTable()));
    if (!info)
        return std::nullopt;
    Layout layout;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        // In a table_info row, column 1 is the field's name and column 2 its declared type.
        const QString name = ColumnText(info.get(), 1);
        const auto fieldType = TypeFromName(ColumnText(info.get(), 2).toUpper());
        const bool repeated =
            std::any_of(layout.cbegin(), layout.cend(), [&](const Field& f) { return f.name == name; });
        if (!fieldType || name.isEmpty() || repeated)
            return std::nullopt;
        layout.append(Field{name, *fieldType});
    }
    // A step that fails midway leaves the fields read so far; without this test they would pass
    // for a shorter layout.
    if (rc != SQLITE_DONE || layout.isEmpty())
        return std::nullopt;
    return layout;
}

// Every object in the schema must be the records table or an index of this layout; the first other
// one ends the check, be it the sqlite_stat1 table that ANALYZE leaves. Indexes may be absent, the
// table may not.
Outcome<> CheckRecordSchema(sqlite3* db, const Layout& layout, const std::optional<Layout>& expected)
{
    if (expected && layout != *expected)
        return FailureReason{QStringLiteral("its fields are not those of this file")};
    Statement objects = Prepare(db, QStringLiteral("SELECT type, name, sql FROM sqlite_schema"));
    if (!objects)
        return FailureReason{
            QStringLiteral("its schema cannot be read (%1)").arg(QString::fromUtf8(sqlite3_errmsg(db)))};
    const QString tableSql = TableSql(layout);
    bool tableSeen = false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
        const QString type = ColumnText(objects.get(), 0);
        const QString name = ColumnText(objects.get(), 1);
        if (type == u"table" && name == QStringView(kRecordTableName) && ColumnText(objects.get(), 2) == tableSql) {
            tableSeen = true;
            continue;
        }
        if (type == u"index" && IsOurIndex(layout, name, ColumnText(objects.get(), 2)))
            continue;
        return FailureReason{QStringLiteral("it holds a %1 \"%2\" that is not ours").arg(type, name)};
    }
    if (rc != SQLITE_DONE)
        return FailureReason{
            QStringLiteral("its schema cannot be read (%1)").arg(QString::fromUtf8(sqlite3_errmsg(db)))};
    if (!tableSeen)
        return FailureReason{QStringLiteral("its record table is not one of ours")};
    return {};
}

Outcome<> CreateRecordFile(const QString& path, const Layout& layout)
{
    if (layout.isEmpty())
        return FailureReason{QStringLiteral("a record file needs at least one field")};
    // Spares the work in the common case; the move into place below settles it if another program
    // creates the path in the meantime.
    if (Identify(path))
        return FailureReason{QStringLiteral("the file exists already")};
    // Made whole under a name of its own, then put in place without replacing anything.
    const QFileInfo info(path);
    const QString folder = info.path(); // as given: the base directory's name need not be text
    // In the same folder because a rename cannot cross file systems. Process id and random number
    // keep two makers apart: data.db made by process 4321 could be .data.db.making-4321-0000beef.
    const QString making = QStringLiteral("%1/.%2.making-%3-%4")
                               .arg(folder, info.fileName())
                               .arg(::getpid())
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const Outcome<> made = WriteNewRecordFile(making, layout);
    if (!made || !SyncFile(making)) {
        QFile::remove(making);
        return made ? FailureReason{QStringLiteral("it cannot be written to the disk")} : made;
    }
    const QByteArray from = QFile::encodeName(making);
    const QByteArray to = QFile::encodeName(path);
    // NOREPLACE makes the test for an existing file and the rename one step, failing with EEXIST
    // if the path is taken.
    int placed = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // link also fails with EEXIST on a taken path, so this way replaces nothing either; the
    // temporary name is then removed.
    if (placed != 0 && errno == EINVAL) // a file system without that kind of rename
        placed = ::link(from.constData(), to.constData()) == 0 ? ::unlink(from.constData()) : -1;
    // Kept at once, because the removal on the next line may overwrite errno. After a successful
    // move the temporary name is gone and that removal does nothing.
    const int error = placed == 0 ? 0 : errno;
    QFile::remove(making);
    if (error == EEXIST)
        return FailureReason{QStringLiteral("the file exists already")};
    if (error != 0)
        return FailureReason{
            QStringLiteral("it cannot be put in place (%1)").arg(QString::fromLocal8Bit(std::strerror(error)))};
    // The new name is an entry of the folder, so it lasts through a power cut only once the folder
    // is synced too.
    if (!SyncFolder(folder))
        return FailureReason{QStringLiteral("its folder cannot be written to the disk")};
    return {};
}

qint32 ColumnPackedDate(sqlite3_stmt* statement, int column)
{
    return ParsePackedIsoDate(sqlite3_column_text(statement, column), sqlite3_column_bytes(statement, column));
}

FieldValue ColumnValue(sqlite3_stmt* statement, int column, FieldType type)
{
    // The type is asked for before the value is read, since reading a column as text may convert
    // it and leave its type undefined.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::monostate{};
    switch (type) {
    case FieldType::Number:
        return sqlite3_column_double(statement, column);
    case FieldType::Date: {
        const qint32 date = ColumnPackedDate(statement, column);
        // A text such as 2023-02-30 gives a default FieldValue and not an error, so one unreadable
        // date does not stop the reading of a row.
        return date == kNoPackedDate ? FieldValue() : FieldValue(UnpackDate(date));
    }
    case FieldType::Text:
        break;
    }
    return ColumnText(statement, column);
}

// SQLITE_CORRUPT_INDEX is 779, that is 11 + 3 * 256; its low byte 11 is SQLITE_CORRUPT, so the
// extended forms count as damage too.
bool IsDamage(int resultCode)
{
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::optional<qint64> PragmaInteger(sqlite3* db, const char* sql)
{
    Statement statement = Prepare(db, QString::fromLatin1(sql));
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}
