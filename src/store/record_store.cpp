#include "record_store.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kApplicationId = 0x51484C42; // "QHLB"
constexpr int kFormatVersion = 1;
const QString kTable = QStringLiteral("\"记录\"");
constexpr qsizetype kHeaderSize = 100;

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

bool IsDamage(int resultCode)
{
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QDate ParseIsoDate(const unsigned char* text, int length)
{
    if (length != 10 || text[4] != '-' || text[7] != '-')
        return {};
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
    if (year < 0 || month < 0 || day < 0)
        return {};
    return QDate(year, month, day);
}

FieldValue ColumnValue(sqlite3_stmt* statement, int column, FieldType type)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::monostate{};
    switch (type) {
    case FieldType::Number:
        return sqlite3_column_double(statement, column);
    case FieldType::Date:
        return ParseIsoDate(sqlite3_column_text(statement, column), sqlite3_column_bytes(statement, column));
    case FieldType::Text:
        break;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

std::optional<int> PragmaInteger(sqlite3* db, const char* sql)
{
    Statement statement = Prepare(db, QString::fromLatin1(sql));
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int(statement.get(), 0);
}

class StatementRecord final : public RecordView {
public:
    StatementRecord(sqlite3_stmt* statement, const Layout& layout, const QHash<QString, int>& columns)
        : statement_(statement), layout_(layout), columns_(columns)
    {
    }
    FieldValue Read(const QString& field) const override
    {
        const auto found = columns_.constFind(field);
        if (found == columns_.cend())
            return std::monostate{};
        return ColumnValue(statement_, *found, layout_[*found].type);
    }

private:
    sqlite3_stmt* statement_;
    const Layout& layout_;
    const QHash<QString, int>& columns_;
};

} // namespace

bool RecordStore::Open(const QString& path)
{
    CloseAll();
    const QFileInfo info(path);
    if (!info.exists()) {
        Refuse(path, QStringLiteral("the file does not exist"));
        return false;
    }
    if (!info.isFile()) {
        Refuse(path, QStringLiteral("it is not a regular file"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Refuse(path, QStringLiteral("it cannot be read"));
        return false;
    }
    const QByteArray header = file.read(kHeaderSize);
    file.close();
    if (header.size() < kHeaderSize || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        Refuse(path, QStringLiteral("it is not a record file"));
        return false;
    }

    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteHandle db(raw);
    if (opened != SQLITE_OK) {
        Refuse(path, QStringLiteral("SQLite cannot open it"));
        return false;
    }
    sqlite3_busy_timeout(db.get(), 2000);
    sqlite3_extended_result_codes(db.get(), 1);
    if (PragmaInteger(db.get(), "PRAGMA application_id") != kApplicationId ||
        PragmaInteger(db.get(), "PRAGMA user_version") != kFormatVersion) {
        Refuse(path, QStringLiteral("it belongs to another program or format"));
        return false;
    }
    db_ = std::move(db);
    path_ = path;
    if (!ReadLayout()) {
        Refuse(path, QStringLiteral("its record layout is not one of ours"));
        CloseAll();
        return false;
    }
    Execute(db_.get(), "PRAGMA synchronous=FULL");
    readRow_ = Prepare(db_.get(), QStringLiteral("SELECT * FROM %1 WHERE rowid=?1").arg(kTable));
    if (!readRow_ || !LoadRowIds()) {
        Refuse(path, QStringLiteral("its records cannot be read"));
        CloseAll();
        return false;
    }
    position_ = 1;
    return true;
}

void RecordStore::Close(const QString& path)
{
    if (IsOpen() && path == path_)
        CloseAll();
}

void RecordStore::CloseAll()
{
    readRow_.reset();
    db_.reset();
    path_.clear();
    layout_.clear();
    columnOf_.clear();
    rowIds_.clear();
    marked_.clear();
    position_ = 0;
    loadedRowId_ = -1;
    currentRow_.clear();
}

bool RecordStore::ReadLayout()
{
    Statement info = Prepare(db_.get(), QStringLiteral("PRAGMA table_info(%1)").arg(kTable));
    if (!info)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2)));
        const auto fieldType = TypeFromName(type.toUpper());
        if (!fieldType || name.isEmpty() || columnOf_.contains(name))
            return false;
        columnOf_.insert(name, int(layout_.size()));
        layout_.append(Field{name, *fieldType});
    }
    return rc == SQLITE_DONE && !layout_.isEmpty();
}

bool RecordStore::LoadRowIds()
{
    Statement ids = Prepare(db_.get(), QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(kTable));
    if (!ids)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(ids.get())) == SQLITE_ROW)
        rowIds_.push_back(sqlite3_column_int64(ids.get(), 0));
    if (rc != SQLITE_DONE) {
        NoteFailure(rc, "reading its records");
        return false;
    }
    return true;
}

void RecordStore::First() { GoTo(1); }

void RecordStore::Last() { GoTo(RecordCount()); }

void RecordStore::Skip(qint64 count)
{
    if (IsOpen())
        GoTo(position_ + count);
}

void RecordStore::GoTo(qint64 recordNumber)
{
    if (!IsOpen())
        return;
    const qint64 count = RecordCount();
    if (count == 0)
        position_ = 1;
    else
        position_ = std::clamp<qint64>(recordNumber, 0, count + 1);
}

qint64 RecordStore::RecordNumber() const
{
    if (!IsOpen())
        return 0;
    return HasCurrent() ? position_ : (PastEnd() ? RecordCount() + 1 : 0);
}

bool RecordStore::BeforeFirst() const { return IsOpen() && RecordCount() > 0 && position_ == 0; }

bool RecordStore::PastEnd() const { return !IsOpen() || position_ > RecordCount(); }

bool RecordStore::LoadCurrentRow() const
{
    const qint64 rowId = rowIds_[size_t(position_ - 1)];
    if (rowId == loadedRowId_)
        return true;
    sqlite3_reset(readRow_.get());
    sqlite3_bind_int64(readRow_.get(), 1, rowId);
    const int rc = sqlite3_step(readRow_.get());
    currentRow_.clear();
    loadedRowId_ = -1;
    if (rc != SQLITE_ROW) {
        const_cast<RecordStore*>(this)->NoteFailure(rc, "reading a record");
        sqlite3_reset(readRow_.get());
        return false;
    }
    for (int column = 0; column < layout_.size(); ++column)
        currentRow_.append(ColumnValue(readRow_.get(), column, layout_[column].type));
    sqlite3_reset(readRow_.get());
    loadedRowId_ = rowId;
    return true;
}

FieldValue RecordStore::Read(const QString& field) const
{
    if (!HasCurrent())
        return std::monostate{};
    const auto found = columnOf_.constFind(field);
    if (found == columnOf_.cend() || !LoadCurrentRow())
        return std::monostate{};
    return currentRow_[*found];
}

bool RecordStore::CanWrite(const FieldValues* values) const
{
    if (!IsOpen() || damagedPaths_.count(path_))
        return false;
    if (!values)
        return true;
    if (values->size() != layout_.size())
        return false;
    for (int i = 0; i < layout_.size(); ++i) {
        const FieldValue& value = (*values)[i];
        const bool fits = std::holds_alternative<std::monostate>(value) ||
                          (layout_[i].type == FieldType::Number && std::holds_alternative<double>(value)) ||
                          (layout_[i].type == FieldType::Date && std::holds_alternative<QDate>(value)) ||
                          (layout_[i].type == FieldType::Text && std::holds_alternative<QString>(value));
        if (!fits)
            return false;
    }
    return true;
}

bool RecordStore::BindValues(sqlite3_stmt* statement, const FieldValues& values, int firstIndex) const
{
    for (int i = 0; i < values.size(); ++i) {
        const int index = firstIndex + i;
        int rc = SQLITE_OK;
        if (const double* number = std::get_if<double>(&values[i])) {
            rc = sqlite3_bind_double(statement, index, *number);
        } else if (const QDate* date = std::get_if<QDate>(&values[i])) {
            if (date->isValid()) {
                const QByteArray iso = date->toString(Qt::ISODate).toLatin1();
                rc = sqlite3_bind_text(statement, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(statement, index);
            }
        } else if (const QString* text = std::get_if<QString>(&values[i])) {
            const QByteArray utf8 = text->toUtf8();
            rc = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(statement, index);
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

bool RecordStore::Append(const FieldValues& values)
{
    if (!CanWrite(&values))
        return false;
    QStringList parameters;
    for (int i = 1; i <= layout_.size(); ++i)
        parameters << QStringLiteral("?%1").arg(i);
    Statement insert =
        Prepare(db_.get(), QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(kTable, parameters.join(u',')));
    if (!insert || !BindValues(insert.get(), values, 1))
        return false;
    const int rc = sqlite3_step(insert.get());
    if (rc != SQLITE_DONE) {
        NoteFailure(rc, "appending a record");
        return false;
    }
    // A new row id is larger than every other unless another process appended meanwhile.
    const qint64 rowId = sqlite3_last_insert_rowid(db_.get());
    const auto place = rowIds_.insert(std::lower_bound(rowIds_.begin(), rowIds_.end(), rowId), rowId);
    position_ = (place - rowIds_.begin()) + 1;
    return true;
}

bool RecordStore::Write(const FieldValues& values)
{
    if (!HasCurrent() || !CanWrite(&values))
        return false;
    QStringList assignments;
    for (int i = 0; i < layout_.size(); ++i)
        assignments << QStringLiteral("%1=?%2").arg(QuoteIdentifier(layout_[i].name)).arg(i + 1);
    Statement update = Prepare(db_.get(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?%3")
                                              .arg(kTable, assignments.join(u','))
                                              .arg(layout_.size() + 1));
    const qint64 rowId = rowIds_[size_t(position_ - 1)];
    if (!update || !BindValues(update.get(), values, 1) ||
        sqlite3_bind_int64(update.get(), int(layout_.size()) + 1, rowId) != SQLITE_OK)
        return false;
    const int rc = sqlite3_step(update.get());
    loadedRowId_ = -1;
    if (rc != SQLITE_DONE) {
        NoteFailure(rc, "overwriting a record");
        return false;
    }
    return sqlite3_changes(db_.get()) == 1;
}

bool RecordStore::Delete()
{
    if (!HasCurrent() || !CanWrite(nullptr))
        return false;
    marked_.insert(rowIds_[size_t(position_ - 1)]);
    return true;
}

bool RecordStore::Purge()
{
    if (!CanWrite(nullptr))
        return false;
    if (marked_.empty())
        return true;
    Statement remove = Prepare(db_.get(), QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(kTable));
    if (!remove || !Execute(db_.get(), "BEGIN IMMEDIATE")) {
        marked_.clear();
        return false;
    }
    int rc = SQLITE_DONE;
    for (const qint64 rowId : marked_) {
        sqlite3_reset(remove.get());
        sqlite3_bind_int64(remove.get(), 1, rowId);
        rc = sqlite3_step(remove.get());
        if (rc != SQLITE_DONE)
            break;
    }
    remove.reset();
    if (rc == SQLITE_DONE) {
        rc = sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr);
        rc = rc == SQLITE_OK ? SQLITE_DONE : rc;
    }
    if (rc != SQLITE_DONE) {
        Execute(db_.get(), "ROLLBACK");
        marked_.clear();
        NoteFailure(rc, "removing records");
        return false;
    }
    const auto firstMarked = std::lower_bound(rowIds_.begin(), rowIds_.end(), *marked_.begin());
    const qint64 firstPurgedNumber = (firstMarked - rowIds_.begin()) + 1;
    std::erase_if(rowIds_, [this](qint64 rowId) { return marked_.count(rowId) > 0; });
    marked_.clear();
    loadedRowId_ = -1;
    position_ = std::min(firstPurgedNumber, RecordCount());
    if (RecordCount() == 0)
        position_ = 1;
    return true;
}

template <typename Visit> bool RecordStore::ForEachRecord(qint64 fromPosition, Visit&& visit)
{
    if (!IsOpen() || fromPosition > RecordCount())
        return true;
    const qint64 firstRowId = rowIds_[size_t(std::max<qint64>(fromPosition, 1) - 1)];
    Statement pass =
        Prepare(db_.get(), QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid>=?1 ORDER BY rowid").arg(kTable));
    if (!pass)
        return false;
    sqlite3_bind_int64(pass.get(), 1, firstRowId);
    // Column 0 is the row id; the fields follow from column 1, so shift the lookup by one.
    QHash<QString, int> columns;
    Layout shifted;
    shifted.append(Field{});
    for (auto it = columnOf_.cbegin(); it != columnOf_.cend(); ++it)
        columns.insert(it.key(), it.value() + 1);
    shifted.append(layout_);
    const StatementRecord record(pass.get(), shifted, columns);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(pass.get())) == SQLITE_ROW) {
        if (!visit(sqlite3_column_int64(pass.get(), 0), record))
            return true;
    }
    if (rc != SQLITE_DONE) {
        NoteFailure(rc, "reading its records");
        return false;
    }
    return true;
}

bool RecordStore::Find(const RecordCondition& condition)
{
    if (!HasCurrent())
        return false;
    qint64 foundRowId = -1;
    ForEachRecord(position_, [&](qint64 rowId, const RecordView& record) {
        if (!condition(record))
            return true;
        foundRowId = rowId;
        return false;
    });
    const auto found = std::lower_bound(rowIds_.begin(), rowIds_.end(), foundRowId);
    if (foundRowId < 0 || found == rowIds_.end() || *found != foundRowId)
        return false;
    position_ = (found - rowIds_.begin()) + 1;
    return true;
}

void RecordStore::Scan(const std::function<void(const RecordView&)>& visit)
{
    ForEachRecord(1, [&](qint64, const RecordView& record) {
        visit(record);
        return true;
    });
}

double RecordStore::Sum(const RecordValue& value, const RecordCondition& condition)
{
    double sum = 0.0;
    const bool complete = ForEachRecord(1, [&](qint64, const RecordView& record) {
        if (!condition || condition(record))
            sum += value(record);
        return true;
    });
    return complete ? sum : 0.0;
}

double RecordStore::Maximum(const RecordValue& value)
{
    bool any = false;
    double maximum = 0.0;
    const bool complete = ForEachRecord(1, [&](qint64, const RecordView& record) {
        const double v = value(record);
        maximum = any ? std::max(maximum, v) : v;
        any = true;
        return true;
    });
    return complete ? maximum : 0.0;
}

bool RecordStore::Create(const QString& path, const Layout& layout)
{
    if (QFileInfo::exists(path) || layout.isEmpty())
        return false;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
    SqliteHandle db(raw);
    if (opened != SQLITE_OK)
        return false;
    QStringList columns;
    for (const Field& field : layout)
        columns << QuoteIdentifier(field.name) + u' ' + TypeName(field.type);
    const QByteArray schema = QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA application_id=%1; "
                                             "PRAGMA user_version=%2; CREATE TABLE %3(%4);")
                                  .arg(kApplicationId)
                                  .arg(kFormatVersion)
                                  .arg(kTable, columns.join(u','))
                                  .toUtf8();
    return sqlite3_exec(db.get(), schema.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void RecordStore::NoteFailure(int resultCode, const char* during)
{
    if (IsDamage(resultCode) && damagedPaths_.insert(path_).second)
        Refuse(path_, QStringLiteral("SQLite found it damaged while %1; it will not be written")
                          .arg(QString::fromLatin1(during)));
}

void RecordStore::Refuse(const QString& path, const QString& reason) const
{
    std::fprintf(stderr, "qinghe: refused %s: %s\n", QFile::encodeName(path).constData(),
                 reason.toUtf8().constData());
}
