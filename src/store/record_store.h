#pragma once

#include "field_value.h"
#include "sqlite_handle.h"

#include <QHash>
#include <QString>

#include <functional>
#include <set>
#include <vector>

// One record as a per-record function sees it during a pass.
class RecordView {
public:
    virtual ~RecordView() = default;
    virtual FieldValue Read(const QString& field) const = 0;
    double Number(const QString& field) const { return AsNumber(Read(field)); }
    QDate Date(const QString& field) const { return AsDate(Read(field)); }
    QString Text(const QString& field) const { return AsText(Read(field)); }
};

using RecordCondition = std::function<bool(const RecordView&)>;
using RecordValue = std::function<double(const RecordView&)>;

// The record store: at most one open record file and its current record.
//
// A record file is an SQLite database with our application id and format version and one
// table "记录" whose columns are the fields in field order, typed REAL (number), DATETEXT
// (ISO date text) or TEXT. Record numbers are 1-based positions in insertion order.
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
//   durable transaction. Marks not purged are forgotten by Close, and by a Purge that fails,
//   so that a failed deletion never takes effect later by surprise.
// - After Purge the current record is the one that took the first purged record's number,
//   else the new last record, else none (past the end of an empty file).
// - A file that SQLite reports damaged during any operation is never written again by this
//   process; the refusal is written to standard error once, naming the file and the reason.
class RecordStore final {
public:
    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    bool Open(const QString& path);
    void Close(const QString& path);
    void CloseAll();
    bool IsOpen() const { return bool(db_); }
    QString OpenPath() const { return path_; }
    const Layout& FileLayout() const { return layout_; }

    void First();
    void Last();
    void Skip(qint64 count = 1);
    void GoTo(qint64 recordNumber);
    qint64 RecordNumber() const;
    qint64 RecordCount() const { return qint64(rowIds_.size()); }
    bool BeforeFirst() const;
    bool PastEnd() const;
    bool HasCurrent() const { return !BeforeFirst() && !PastEnd() && IsOpen(); }

    FieldValue Read(const QString& field) const;
    bool Append(const FieldValues& values);
    bool Write(const FieldValues& values);
    bool Delete();
    bool Purge();

    bool Find(const RecordCondition& condition);
    // Visits every record in file order without moving the current record.
    void Scan(const std::function<void(const RecordView&)>& visit);
    double Sum(const RecordValue& value, const RecordCondition& condition = {});
    double Maximum(const RecordValue& value);

    // Creates a new, empty record file with the given layout; fails if the path exists.
    static bool Create(const QString& path, const Layout& layout);

private:
    bool ReadLayout();
    bool LoadRowIds();
    bool LoadCurrentRow() const;
    bool BindValues(sqlite3_stmt* statement, const FieldValues& values, int firstIndex) const;
    bool CanWrite(const FieldValues* values) const;
    void NoteFailure(int resultCode, const char* during);
    void Refuse(const QString& path, const QString& reason) const;
    template <typename Visit> bool ForEachRecord(qint64 fromPosition, Visit&& visit);

    SqliteHandle db_;
    QString path_;
    Layout layout_;
    QHash<QString, int> columnOf_;
    std::vector<qint64> rowIds_;
    qint64 position_ = 0; // 0 before the first record, 1..count on a record, count + 1 past the end
    std::set<qint64> marked_;
    std::set<QString> damagedPaths_;
    mutable qint64 loadedRowId_ = -1;
    mutable FieldValues currentRow_;
    Statement readRow_;
};
