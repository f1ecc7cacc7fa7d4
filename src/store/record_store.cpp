#include "store/record_store.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "store/sqlite_handle.h"

namespace {

constexpr int kApplicationId = 0x51484C42; // "QHLB"
constexpr int kFormatVersion = 1;
// How often a change takes the write lock again after finding its file replaced meanwhile.
constexpr int kReplacedRetries = 3;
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
    if (!text || length != 10 || text[4] != '-' || text[7] != '-')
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
    case FieldType::Date: {
        // A date that does not read is no date, as the image holds it.
        const QDate date =
            ParseIsoDate(sqlite3_column_text(statement, column), sqlite3_column_bytes(statement, column));
        return date.isValid() ? FieldValue(date) : FieldValue();
    }
    case FieldType::Text:
        break;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

std::optional<qint64> PragmaInteger(sqlite3* db, const char* sql)
{
    Statement statement = Prepare(db, QString::fromLatin1(sql));
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

void Refuse(const QString& path, const QString& reason)
{
    std::fprintf(stderr, "qinghe: refused %s: %s\n", QFile::encodeName(path).constData(), reason.toUtf8().constData());
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool regular = false;

    bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<FileIdentity> Identify(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev,  status.st_ino,  status.st_size,
                        status.st_mtim, status.st_ctim, S_ISREG(status.st_mode)};
}

} // namespace

// One record file's connection and image, kept between opens.
struct OpenFile {
    SqliteHandle db;
    std::optional<Layout> expected; // the fields its opener asked for, if it asked
    FileIdentity identity;
    qint64 dataVersion = 0;
    std::shared_ptr<RecordImage> image;
    Statement insert;
    Statement update;
    Statement remove;
    Statement readRow;
    std::vector<Statement> columnReads; // per column, for the texts the image does not hold

    const Layout& FileLayout() const { return image->FileLayout(); }

    sqlite3_stmt* Prepared(Statement& statement, const QString& sql)
    {
        if (!statement)
            statement = Prepare(db.get(), sql);
        return statement.get();
    }

    FieldValue ReadColumn(qint64 rowId, int column)
    {
        if (size_t(column) >= columnReads.size())
            columnReads.resize(size_t(FileLayout().size()));
        Statement& read = columnReads[size_t(column)];
        if (!read)
            read = Prepare(db.get(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?1")
                                         .arg(QuoteIdentifier(FileLayout()[column].name), kTable));
        if (!read)
            return std::monostate{};
        sqlite3_reset(read.get());
        sqlite3_bind_int64(read.get(), 1, rowId);
        FieldValue value;
        if (sqlite3_step(read.get()) == SQLITE_ROW)
            value = ColumnValue(read.get(), 0, FileLayout()[column].type);
        sqlite3_reset(read.get());
        return value;
    }
};

namespace {

FieldValue ValueOf(const RecordImage& image, OpenFile& file, qint64 index, int column)
{
    if (column < 0)
        return std::monostate{};
    if (image.Holds(column))
        return image.Value(index, column);
    return file.ReadColumn(image.RowId(index), column);
}

class ImageRecord final : public RecordView {
public:
    ImageRecord(const RecordImage& image, OpenFile& file) : image_(image), file_(file) {}
    void MoveTo(qint64 index) { index_ = index; }
    FieldValue Read(const QString& field) const override
    {
        return ValueOf(image_, file_, index_, image_.ColumnOf(field));
    }

private:
    const RecordImage& image_;
    OpenFile& file_;
    qint64 index_ = 0;
};

std::optional<Layout> ReadLayout(sqlite3* db)
{
    Statement info = Prepare(db, QStringLiteral("PRAGMA table_info(%1)").arg(kTable));
    if (!info)
        return std::nullopt;
    Layout layout;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2)));
        const auto fieldType = TypeFromName(type.toUpper());
        const bool repeated =
            std::any_of(layout.cbegin(), layout.cend(), [&](const Field& f) { return f.name == name; });
        if (!fieldType || name.isEmpty() || repeated)
            return std::nullopt;
        layout.append(Field{name, *fieldType});
    }
    if (rc != SQLITE_DONE || layout.isEmpty())
        return std::nullopt;
    return layout;
}

// The records table exactly as Create makes it for the layout.
QString TableSql(const Layout& layout)
{
    QStringList columns;
    for (const Field& field : layout)
        columns << QuoteIdentifier(field.name) + u' ' + TypeName(field.type);
    return QStringLiteral("CREATE TABLE %1(%2)").arg(kTable, columns.join(u','));
}

// Create gives a new file an index on each date column that also holds the number columns, so
// that the records of a month are summed from a few pages of the index, without reading every
// record nor seeking each of the month's records on a cold disk. A file without it is as good,
// only slower to sum.
QString IndexName(const Field& field) { return field.name + QStringLiteral("索引"); }

QString IndexSql(const Layout& layout, const Field& date)
{
    QStringList columns{QuoteIdentifier(date.name)};
    for (const Field& field : layout)
        if (field.type == FieldType::Number)
            columns << QuoteIdentifier(field.name);
    return QStringLiteral("CREATE INDEX %1 ON %2(%3)")
        .arg(QuoteIdentifier(IndexName(date)), kTable, columns.join(u','));
}

QStringList IndexSqls(const Layout& layout)
{
    QStringList sqls;
    for (const Field& field : layout)
        if (field.type == FieldType::Date)
            sqls << IndexSql(layout, field);
    return sqls;
}

bool IsOurIndex(const Layout& layout, const QString& name, const QString& sql)
{
    return std::any_of(layout.cbegin(), layout.cend(), [&](const Field& field) {
        return field.type == FieldType::Date && name == IndexName(field) && sql == IndexSql(layout, field);
    });
}

QString ColumnText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Why the file's schema is not exactly ours (the records table as Create makes it, with the
// expected fields if given, perhaps the indexes Create makes, and nothing else: no other table,
// view, trigger or index); empty if it is.
QString SchemaRefusal(sqlite3* db, const Layout& layout, const std::optional<Layout>& expected)
{
    if (expected && layout != *expected)
        return QStringLiteral("its fields are not those of this file");
    Statement objects = Prepare(db, QStringLiteral("SELECT type, name, sql FROM sqlite_schema"));
    if (!objects)
        return QStringLiteral("its schema cannot be read");
    const QString tableSql = TableSql(layout);
    bool tableSeen = false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
        const QString type = ColumnText(objects.get(), 0);
        const QString name = ColumnText(objects.get(), 1);
        if (type == u"table" && name == u"记录" && ColumnText(objects.get(), 2) == tableSql) {
            tableSeen = true;
            continue;
        }
        if (type == u"index" && IsOurIndex(layout, name, ColumnText(objects.get(), 2)))
            continue;
        return QStringLiteral("it holds a %1 \"%2\" that is not ours").arg(type, name);
    }
    if (rc != SQLITE_DONE)
        return QStringLiteral("its schema cannot be read");
    return tableSeen ? QString() : QStringLiteral("its record table is not one of ours");
}

// Reads every record into a new image; the result code of the failing step otherwise.
int LoadImage(sqlite3* db, RecordImage& image)
{
    Statement rows = Prepare(db, QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(kTable));
    if (!rows)
        return sqlite3_errcode(db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_extended_errcode(db);
    const Layout& layout = image.FileLayout();
    FieldValues values(layout.size());
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        for (int column = 0; column < layout.size(); ++column)
            values[column] =
                image.Holds(column) ? ColumnValue(rows.get(), column + 1, layout[column].type) : FieldValue();
        image.Insert(image.Count(), sqlite3_column_int64(rows.get(), 0), values);
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

FieldValue RecordTable::Value(qint64 index, int column) const
{
    if (!image_ || index < 0 || index >= image_->Count())
        return std::monostate{};
    return ValueOf(*image_, *file_, index, column);
}

void RecordTable::ScanColumn(int column, const std::function<void(qint64, const FieldValue&)>& visit) const
{
    if (!image_ || column < 0 || column >= image_->FileLayout().size())
        return;
    if (image_->Holds(column)) {
        for (qint64 i = 0; i < image_->Count(); ++i)
            visit(i, image_->Value(i, column));
        return;
    }
    const Field& field = image_->FileLayout()[column];
    Statement rows =
        Prepare(file_->db.get(),
                QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(QuoteIdentifier(field.name), kTable));
    if (!rows)
        return;
    const qint64 count = image_->Count();
    qint64 index = 0;
    while (index < count && sqlite3_step(rows.get()) == SQLITE_ROW) {
        const qint64 rowId = sqlite3_column_int64(rows.get(), 0);
        while (index < count && image_->RowId(index) < rowId)
            ++index;
        if (index < count && image_->RowId(index) == rowId)
            visit(index++, ColumnValue(rows.get(), 1, field.type));
    }
}

RecordStore::RecordStore() = default;

RecordStore::~RecordStore()
{
    for (auto& [path, read] : reading_)
        read.reader.join();
}

namespace {

// Checks the schema and reads every record into the file's image, within the caller's
// transaction; the refusal, with *damaged set when SQLite found the file damaged.
QString ReadImage(OpenFile& file, const Layout& layout, bool* damaged)
{
    sqlite3* db = file.db.get();
    if (const QString refusal = SchemaRefusal(db, layout, file.expected); !refusal.isEmpty())
        return refusal;
    auto image = std::make_shared<RecordImage>(layout);
    const int loaded = LoadImage(db, *image);
    if (loaded != SQLITE_OK) {
        *damaged = IsDamage(loaded);
        return QStringLiteral("its records cannot be read (%1)").arg(QString::fromUtf8(sqlite3_errstr(loaded)));
    }
    file.image = std::move(image);
    file.dataVersion = PragmaInteger(db, "PRAGMA data_version").value_or(0);
    return {};
}

// A connection to a record file that passed every check of Open but the schema's.
struct CheckedConnection {
    SqliteHandle db;
    Layout layout;
    FileIdentity identity;
};

// Opens the file at path with SQLite's open flags, defensively, and checks that it is a
// regular file with SQLite's header, our application id and format version and a record
// layout; the refusal otherwise.
std::optional<CheckedConnection> ConnectChecked(const QString& path, int flags, QString* refusal)
{
    const std::optional<FileIdentity> identity = Identify(path);
    if (!identity) {
        *refusal = QStringLiteral("the file does not exist");
        return std::nullopt;
    }
    if (!identity->regular) {
        *refusal = QStringLiteral("it is not a regular file");
        return std::nullopt;
    }
    QFile plain(path);
    if (!plain.open(QIODevice::ReadOnly)) {
        *refusal = QStringLiteral("it cannot be read");
        return std::nullopt;
    }
    const QByteArray header = plain.read(kHeaderSize);
    plain.close();
    if (header.size() < kHeaderSize || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        *refusal = QStringLiteral("it is not a record file");
        return std::nullopt;
    }
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    CheckedConnection connection{SqliteHandle(raw), {}, *identity};
    if (opened != SQLITE_OK) {
        *refusal = QStringLiteral("SQLite cannot open it");
        return std::nullopt;
    }
    sqlite3* db = connection.db.get();
    sqlite3_busy_timeout(db, 2000);
    sqlite3_extended_result_codes(db, 1);
    // The file may come from anywhere: its schema must not be able to run anything of its own.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    Execute(db, "PRAGMA trusted_schema=OFF");
    if (PragmaInteger(db, "PRAGMA application_id") != kApplicationId ||
        PragmaInteger(db, "PRAGMA user_version") != kFormatVersion) {
        *refusal = QStringLiteral("it belongs to another program or format");
        return std::nullopt;
    }
    std::optional<Layout> layout = ReadLayout(db);
    if (!layout) {
        *refusal = QStringLiteral("its record layout is not one of ours");
        return std::nullopt;
    }
    connection.layout = std::move(*layout);
    return connection;
}

// Opens and reads the file as Open does, touching no store: safe on any thread.
std::shared_ptr<OpenFile> ReadFileAlone(const QString& path, const std::optional<Layout>& expected, QString* refusal,
                                        bool* damaged)
{
    std::optional<CheckedConnection> connection = ConnectChecked(path, SQLITE_OPEN_READWRITE, refusal);
    if (!connection)
        return nullptr;
    auto file = std::make_shared<OpenFile>();
    file->expected = expected;
    file->db = std::move(connection->db);
    sqlite3* db = file->db.get();
    // One read transaction, so that the schema, the records and the data version agree.
    Execute(db, "BEGIN");
    *refusal = ReadImage(*file, connection->layout, damaged);
    Execute(db, "COMMIT");
    if (!refusal->isEmpty())
        return nullptr;
    // Every commit reaches the disk before it returns; the journal file is kept (empty) between
    // commits, which saves creating, deleting and syncing its directory entry each time.
    Execute(db, "PRAGMA synchronous=FULL");
    Execute(db, "PRAGMA journal_mode=TRUNCATE");
    file->identity = Identify(path).value_or(connection->identity);
    return file;
}

} // namespace

QString RecordStore::ReadRecords(OpenFile& file, const Layout& layout, const QString& path)
{
    bool damaged = false;
    const QString refusal = ReadImage(file, layout, &damaged);
    if (damaged)
        damagedPaths_.insert(path);
    return refusal;
}

std::shared_ptr<OpenFile> RecordStore::OpenAfresh(const QString& path, const std::optional<Layout>& expected)
{
    QString refusal;
    bool damaged = false;
    std::shared_ptr<OpenFile> file = ReadFileAlone(path, expected, &refusal, &damaged);
    if (damaged)
        damagedPaths_.insert(path);
    if (!file)
        Refuse(path, refusal);
    return file;
}

bool RecordStore::VisitMonthInFile(const QString& path, const Layout& expected, const QString& numberField,
                                   const RecordCondition& condition, const std::function<void(double)>& visit)
{
    if (condition.kind() != RecordCondition::Kind::DateInMonth)
        return false;
    const int numberColumn =
        int(std::find_if(expected.cbegin(), expected.cend(), [&](const Field& f) { return f.name == numberField; }) -
            expected.cbegin());
    const int dateColumn = int(
        std::find_if(expected.cbegin(), expected.cend(), [&](const Field& f) { return f.name == condition.field(); }) -
        expected.cbegin());
    if (numberColumn >= expected.size() || expected[numberColumn].type != FieldType::Number ||
        dateColumn >= expected.size() || expected[dateColumn].type != FieldType::Date)
        return false;
    QString refusal;
    const std::optional<CheckedConnection> connection = ConnectChecked(path, SQLITE_OPEN_READONLY, &refusal);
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
    const QByteArray to = from.left(from.size() - 1) + '.';
    const QString date = QuoteIdentifier(condition.field());
    Execute(db, "BEGIN");
    std::vector<std::pair<qint64, double>> numbers;
    bool read = SchemaRefusal(db, connection->layout, expected).isEmpty();
    Statement select;
    if (read)
        select = Prepare(db, QStringLiteral("SELECT rowid, %1, %2 FROM %3 WHERE (%2>=?1 AND %2<?2) OR %2>=x''")
                                 .arg(QuoteIdentifier(numberField), date, kTable));
    read = read && select &&
           sqlite3_bind_text(select.get(), 1, from.constData(), int(from.size()), SQLITE_STATIC) == SQLITE_OK &&
           sqlite3_bind_text(select.get(), 2, to.constData(), int(to.size()), SQLITE_STATIC) == SQLITE_OK;
    int rc = SQLITE_ROW;
    while (read && (rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const QDate day = AsDate(ColumnValue(select.get(), 2, FieldType::Date));
        if (day.year() == condition.year() && day.month() == condition.month())
            numbers.emplace_back(sqlite3_column_int64(select.get(), 0),
                                 AsNumber(ColumnValue(select.get(), 1, FieldType::Number)));
    }
    select.reset();
    Execute(db, "COMMIT");
    if (!read || rc != SQLITE_DONE)
        return false;
    // The index gives the candidates in date order; the sum goes in record order.
    std::sort(numbers.begin(), numbers.end());
    for (const auto& [rowId, number] : numbers)
        visit(number);
    return true;
}

bool RecordStore::StillCurrent(OpenFile& file, const QString& path) const
{
    const std::optional<FileIdentity> identity = Identify(path);
    return identity && *identity == file.identity &&
           PragmaInteger(file.db.get(), "PRAGMA data_version") == file.dataVersion;
}

bool RecordStore::Open(const QString& path) { return OpenChecked(path, std::nullopt); }

bool RecordStore::Open(const QString& path, const Layout& expected) { return OpenChecked(path, expected); }

void RecordStore::ReadInBackground(const QString& path, const Layout& expected)
{
    if (reading_.count(path))
        return;
    std::promise<std::shared_ptr<OpenFile>> promise;
    BackgroundRead& read = reading_[path];
    read.file = promise.get_future();
    read.reader = std::thread([path, expected, promise = std::move(promise)]() mutable {
        QString refusal;
        bool damaged = false;
        promise.set_value(ReadFileAlone(path, expected, &refusal, &damaged));
    });
}

void RecordStore::TakeBackgroundRead(const QString& path)
{
    const auto read = reading_.find(path);
    if (read == reading_.end())
        return;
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
    if (file && (kept == kept_.end() || !StillCurrent(*kept->second, path)) && StillCurrent(*file, path))
        kept_[path] = std::move(file);
}

bool RecordStore::OpenChecked(const QString& path, const std::optional<Layout>& expected)
{
    CloseAll();
    TakeBackgroundRead(path);
    std::shared_ptr<OpenFile> file;
    const auto kept = kept_.find(path);
    if (kept != kept_.end() && StillCurrent(*kept->second, path) &&
        (!expected || kept->second->FileLayout() == *expected)) {
        file = kept->second;
    } else {
        if (kept != kept_.end())
            kept_.erase(kept);
        file = OpenAfresh(path, expected);
        if (!file)
            return false;
        kept_[path] = file;
    }
    file_ = std::move(file);
    path_ = path;
    position_ = 1;
    return true;
}

void RecordStore::CloseAll()
{
    file_.reset();
    path_.clear();
    marked_.clear();
    shown_ = {};
    position_ = 0;
}

const Layout& RecordStore::FileLayout() const
{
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
    if (column < 0 || image.Holds(column))
        return ValueOf(image, *file_, position_ - 1, column);
    const qint64 rowId = image.RowId(position_ - 1);
    const FieldValue value = file_->ReadColumn(rowId, column);
    if (shown_.first != rowId || shown_.second.empty())
        shown_ = {rowId, KnownValues(size_t(image.FileLayout().size()))};
    shown_.second[size_t(column)] = value;
    return value;
}

bool RecordStore::CanWrite(const FieldValues* values) const
{
    if (!IsOpen() || damagedPaths_.count(path_))
        return false;
    if (!values)
        return true;
    const Layout& layout = FileLayout();
    if (values->size() != layout.size())
        return false;
    for (int i = 0; i < layout.size(); ++i) {
        const FieldValue& value = (*values)[i];
        const bool fits = std::holds_alternative<std::monostate>(value) ||
                          (layout[i].type == FieldType::Number && std::holds_alternative<double>(value)) ||
                          (layout[i].type == FieldType::Date && std::holds_alternative<QDate>(value)) ||
                          (layout[i].type == FieldType::Text && std::holds_alternative<QString>(value));
        if (!fits)
            return false;
    }
    return true;
}

namespace {

// Runs a prepared change with fresh bindings; the step's result code.
int RunChange(sqlite3_stmt* statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc;
}

} // namespace

RecordImage& RecordStore::ImageForChange()
{
    // A table handed out keeps the image it was given; changes go to a copy of their own.
    if (file_->image.use_count() > 1)
        file_->image = std::make_shared<RecordImage>(*file_->image);
    return *file_->image;
}

void RecordStore::AfterOwnWrite()
{
    // Only the status of the file this connection holds is taken, never of one put in its place.
    if (const auto identity = Identify(path_); identity && identity->SameFile(file_->identity))
        file_->identity = *identity;
}

bool RecordStore::RefreshImage()
{
    // Another program may have changed the schema too, so it is checked again under the lock.
    const Layout layout = file_->FileLayout();
    if (const QString refusal = ReadRecords(*file_, layout, path_); !refusal.isEmpty()) {
        Refuse(path_, refusal);
        return false;
    }
    if (const auto identity = Identify(path_); identity && identity->SameFile(file_->identity))
        file_->identity = *identity;
    return true;
}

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
            std::shared_ptr<OpenFile> file = OpenAfresh(path, file_->expected);
            if (!file) {
                CloseAll();
                return ChangeStart::Failed;
            }
            kept_[path] = file;
            file_ = std::move(file);
        }
        const int locked = sqlite3_exec(file_->db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (locked != SQLITE_OK) {
            NoteFailure(locked, "taking its write lock");
            return ChangeStart::Failed;
        }
        const std::optional<FileIdentity> lockedIdentity = Identify(path);
        if (lockedIdentity && lockedIdentity->SameFile(file_->identity))
            break;
        AbandonChange();
        if (attempt == kReplacedRetries) {
            std::fprintf(stderr, "qinghe: %s keeps being replaced; nothing written\n",
                         QFile::encodeName(path).constData());
            return ChangeStart::Failed;
        }
    }
    if (StillCurrent(*file_, path))
        return replaced ? ChangeStart::Changed : ChangeStart::Unchanged;
    if (!RefreshImage()) {
        AbandonChange();
        kept_.erase(path);
        CloseAll();
        return ChangeStart::Failed;
    }
    return ChangeStart::Changed;
}

bool RecordStore::CommitChange(const char* during)
{
    const int rc = sqlite3_exec(file_->db.get(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return true;
    AbandonChange();
    NoteFailure(rc, during);
    return false;
}

void RecordStore::AbandonChange()
{
    if (!sqlite3_get_autocommit(file_->db.get()))
        Execute(file_->db.get(), "ROLLBACK");
}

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

bool RecordStore::StillHolds(qint64 rowId, const KnownValues& known)
{
    sqlite3_stmt* read = file_->Prepared(file_->readRow, QStringLiteral("SELECT * FROM %1 WHERE rowid=?1").arg(kTable));
    if (!read)
        return false;
    sqlite3_bind_int64(read, 1, rowId);
    bool holds = sqlite3_step(read) == SQLITE_ROW;
    const Layout& layout = FileLayout();
    for (int column = 0; holds && column < layout.size(); ++column) {
        const std::optional<FieldValue>& value = known[size_t(column)];
        holds = !value || ColumnValue(read, column, layout[column].type) == *value;
    }
    sqlite3_reset(read);
    return holds;
}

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
    ImageForChange().Insert(index, rowId, values);
    position_ = index + 1;
}

bool RecordStore::Append(const FieldValues& values)
{
    if (!CanWrite(&values))
        return false;
    const ChangeStart start = BeginChange();
    if (start == ChangeStart::Failed)
        return false;
    if (!file_->insert) {
        QStringList parameters;
        for (int i = 1; i <= FileLayout().size(); ++i)
            parameters << QStringLiteral("?%1").arg(i);
        file_->insert =
            Prepare(file_->db.get(), QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(kTable, parameters.join(u',')));
    }
    sqlite3_stmt* insert = file_->insert.get();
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

qint64 RecordStore::CurrentRowId() const { return HasCurrent() ? file_->image->RowId(position_ - 1) : 0; }

bool RecordStore::GoToRow(qint64 rowId)
{
    const qint64 index = IsOpen() ? file_->image->IndexOf(rowId) : -1;
    if (index < 0)
        return false;
    position_ = index + 1;
    return true;
}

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
    QStringList parameters{QStringLiteral("?%1").arg(layout.size() + 1)};
    for (int i = 0; i < layout.size(); ++i) {
        names << QuoteIdentifier(layout[i].name);
        parameters << QStringLiteral("?%1").arg(i + 1);
    }
    Statement insert =
        Prepare(file_->db.get(),
                QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(kTable, names.join(u','), parameters.join(u',')));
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
                                                     .arg(kTable, assignments.join(u','))
                                                     .arg(layout.size() + 1));
    }
    sqlite3_stmt* update = file_->update.get();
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
    const qint64 index = file_->image->IndexOf(rowId);
    ImageForChange().Replace(index, values);
    position_ = index + 1;
    AfterOwnWrite();
    return true;
}

bool RecordStore::Delete()
{
    if (!HasCurrent() || !CanWrite(nullptr))
        return false;
    marked_.emplace(file_->image->RowId(position_ - 1), KnownValuesOf(position_ - 1));
    return true;
}

bool RecordStore::Purge()
{
    if (!CanWrite(nullptr))
        return false;
    if (marked_.empty())
        return true;
    // Marks are used once, whether the purge succeeds or not.
    const std::map<qint64, KnownValues> marks = std::move(marked_);
    marked_.clear();
    const qint64 firstMarked = marks.begin()->first;
    const ChangeStart start = BeginChange();
    if (start == ChangeStart::Failed)
        return false;
    const bool refused = start == ChangeStart::Changed &&
                         !std::all_of(marks.begin(), marks.end(),
                                      [this](const auto& mark) { return StillHolds(mark.first, mark.second); });
    sqlite3_stmt* remove = file_->Prepared(file_->remove, QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(kTable));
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
    std::vector<qint64> indexes;
    for (const auto& mark : marks)
        if (const qint64 index = file_->image->IndexOf(mark.first); index >= 0)
            indexes.push_back(index);
    const qint64 firstPurgedNumber = indexes.empty() ? position_ : indexes.front() + 1;
    ImageForChange().Erase(indexes);
    position_ = RecordCount() == 0 ? 1 : std::min(firstPurgedNumber, RecordCount());
    AfterOwnWrite();
    return true;
}

std::vector<char> RecordStore::Matches(const RecordCondition& condition)
{
    // Only a text condition on a column the image does not hold comes here; SQLite compares the
    // stored texts exactly, and an empty text also stands for a missing one.
    const RecordImage& image = *file_->image;
    std::vector<char> matches(size_t(image.Count()), 0);
    Statement select =
        Prepare(file_->db.get(), QStringLiteral("SELECT rowid FROM %1 WHERE %2=?1 OR (?1='' AND %2 IS NULL)")
                                     .arg(kTable, QuoteIdentifier(condition.field())));
    if (!select)
        return matches;
    const QByteArray text = condition.text().toUtf8();
    sqlite3_bind_text(select.get(), 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
        if (const qint64 index = image.IndexOf(sqlite3_column_int64(select.get(), 0)); index >= 0)
            matches[size_t(index)] = 1;
    if (rc != SQLITE_DONE) {
        NoteFailure(rc, "reading its records");
        std::fill(matches.begin(), matches.end(), 0);
    }
    return matches;
}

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
    const RecordImage& image = *file_->image;
    const int column = image.ColumnOf(numberField);
    if (image.CanEvaluate(condition))
        return image.Sum(column, condition);
    if (column < 0 || image.FileLayout()[column].type != FieldType::Number)
        return 0.0;
    const std::vector<char> matches = Matches(condition);
    double sum = 0.0;
    for (qint64 i = 0; i < image.Count(); ++i)
        if (matches[size_t(i)])
            sum += AsNumber(image.Value(i, column));
    return sum;
}

void RecordStore::VisitNumbers(const QString& numberField, const RecordCondition& condition,
                               const RecordImage::NumbersVisit& visit)
{
    if (!IsOpen())
        return;
    const RecordImage& image = *file_->image;
    const int column = image.ColumnOf(numberField);
    if (image.CanEvaluate(condition)) {
        image.VisitNumbers(column, condition, visit);
        return;
    }
    if (column < 0 || image.FileLayout()[column].type != FieldType::Number)
        return;
    const std::vector<char> matches = Matches(condition);
    std::vector<qint64> indexes;
    std::vector<double> numbers;
    for (qint64 i = 0; i < image.Count(); ++i)
        if (matches[size_t(i)]) {
            indexes.push_back(i);
            numbers.push_back(AsNumber(image.Value(i, column)));
        }
    visit(indexes, numbers);
}

double RecordStore::Maximum(const QString& numberField)
{
    return IsOpen() ? file_->image->Maximum(file_->image->ColumnOf(numberField)) : 0.0;
}

void RecordStore::Scan(const std::function<void(const RecordView&)>& visit)
{
    if (!IsOpen())
        return;
    const std::shared_ptr<const RecordImage> image = file_->image;
    ImageRecord record(*image, *file_);
    for (qint64 i = 0; i < image->Count(); ++i) {
        record.MoveTo(i);
        visit(record);
    }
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

bool RecordStore::Create(const QString& path, const Layout& layout)
{
    if (Identify(path) || layout.isEmpty())
        return false;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
    SqliteHandle db(raw);
    if (opened != SQLITE_OK)
        return false;
    // The rollback journal exists only while a change is being committed, so no side file is
    // left beside the data file that could be taken for part of a file copied in its place.
    const QByteArray schema = QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2; "
                                             "%3;")
                                  .arg(kApplicationId)
                                  .arg(kFormatVersion)
                                  .arg((QStringList{TableSql(layout)} + IndexSqls(layout)).join(u';'))
                                  .toUtf8();
    return sqlite3_exec(db.get(), schema.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void RecordStore::NoteFailure(int resultCode, const char* during)
{
    if (IsDamage(resultCode) && damagedPaths_.insert(path_).second)
        Refuse(path_, QStringLiteral("SQLite found it damaged while %1; it will not be written")
                          .arg(QString::fromLatin1(during)));
}
