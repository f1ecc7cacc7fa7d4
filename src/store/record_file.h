#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <ctime>
#include <optional>

#include "base/outcome.h"
#include "base/packed_date.h"
#include "store/field_value.h"
#include "store/sqlite_handle.h"

// The record file: an SQLite database with our application id and format version and one
// table "记录" whose columns are the fields in field order, typed REAL (number), DATETEXT (ISO
// date text) or TEXT, perhaps the indexes CreateRecordFile makes, and nothing else in its
// schema: no other table, no view, no trigger.

inline constexpr int kRecordFileApplicationId = 0x51484C42; // "QHLB"
inline constexpr int kRecordFileFormatVersion = 1;
// The records table, as it is named and as it stands in SQL text.
inline constexpr char16_t kRecordTableName[] = u"记录";
QString QuotedRecordTable();

// What a connection is for. Every connection the program makes is opened by OpenConnection.
enum class ConnectionUse {
    ReadWrite, // an existing file, read and changed
    ReadOnly,  // an existing file, only read (a backup being checked, a quick sum)
    NewFile,   // a file that must not exist yet (a new record file, the target of a backup copy)
};

// Opens the file at path and configures the connection as every connection of the program
// runs: SQLite's defensive mode and trusted_schema off (files may come from anywhere, so their
// schema must not run anything of its own), extended result codes, a busy timeout, and every
// commit reaching the disk before it returns (synchronous=FULL), except on a new file, which its
// maker syncs whole before it is put to use. A connection to an existing file
// that it changes keeps its rollback journal (empty) between commits (journal_mode=TRUNCATE),
// which saves creating, deleting and syncing its directory entry each time; that setting is
// made only where it does not write to the file (a file in WAL mode keeps its mode). A new
// file keeps the journal only while a change is committed, so that no side file is left beside
// it that could be taken for part of a file copied in its place. Nothing but the opening is
// checked.
Outcome<SqliteHandle> OpenConnection(const QString& path, ConnectionUse use);
// How long a connection opened after this waits for another program's lock before it gives up:
// 2 s by default, so that the window never freezes longer; a command-line program, which
// nobody watches frame by frame, waits longer for several programs writing at once.
void SetLockWait(int milliseconds);

// The file's first 100 bytes (SQLite's header), read through the connection's own handle:
// opening and closing the path anew would drop every POSIX lock this process holds on the file,
// those of its other connections and threads included. Empty when the file is shorter.
QByteArray ReadFileHeader(sqlite3* db);
// Whether that header says the file is in WAL mode, whose commits leave the file itself (its
// header and its times) as it was until a checkpoint.
bool InWalMode(const QByteArray& header);

// A file's status: which file it is, and whether it was touched since.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool regular = false;

    bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity& other) const;
};
std::optional<FileIdentity> Identify(const QString& path);

// A connection to a record file that passed every check of the format but the schema's: a
// regular file with SQLite's header, our application id and version, and a records table whose
// columns have our types.
struct CheckedConnection {
    SqliteHandle db;
    Layout layout;
    FileIdentity identity;
};
Outcome<CheckedConnection> ConnectRecordFile(const QString& path, ConnectionUse use);

// Whether the schema is exactly ours for the layout (and the expected fields, if given); else
// why not. Within a read transaction of the caller's, if the answer must hold for a read.
Outcome<> CheckRecordSchema(sqlite3* db, const Layout& layout, const std::optional<Layout>& expected);

// The fields of the records table in the named database of the connection ("main", or an
// attached one), as the file declares them; none when it is not a layout of ours.
std::optional<Layout> ReadRecordLayout(sqlite3* db, const QString& schema = QStringLiteral("main"));

// Creates a new, empty record file with the given layout; fails if the path exists.
Outcome<> CreateRecordFile(const QString& path, const Layout& layout);

// A value of a column of a result row, read as the field type reads: a date that does not read
// is no date, NULL is no value.
FieldValue ColumnValue(sqlite3_stmt* statement, int column, FieldType type);
// A date column's value packed (base/packed_date.h); kNoPackedDate for NULL or a date that does
// not read.
qint32 ColumnPackedDate(sqlite3_stmt* statement, int column);

// Whether SQLite's result code says the file is damaged or no database.
bool IsDamage(int resultCode);

std::optional<qint64> PragmaInteger(sqlite3* db, const char* sql);
