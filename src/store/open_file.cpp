/*
 * Reads a record file into an image and answers queries from the image, turning to SQLite for the
 * text columns the image does not hold. ReadFileAlone connects, opens a transaction and lets
 * ReadImage check the schema and load the rows; the resulting OpenFile carries the connection, the
 * image and the marks by which StillCurrent later recognises an unchanged file. Queries work by
 * record index, and the image's row ids tie an index to its row in the file. The RecordTable
 * methods wrap the same functions and give empty answers when there is no image.
 */
#include "store/open_file.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The text numbers of one text column's texts as the file holds them, so that a text met again
// costs a lookup of its bytes, not a conversion.
class TextIdsByBytes final {
public:
    // The text must not be NULL; LoadImage sorts those out first. The view points into SQLite's
    // own buffer, which lasts only until the next step, so the map keeps a copy of the bytes.
    quint32 IdOf(RecordImage& image, int column, sqlite3_stmt* row, int resultColumn)
    {
        const std::string_view bytes(reinterpret_cast<const char*>(sqlite3_column_text(row, resultColumn)),
                                     size_t(sqlite3_column_bytes(row, resultColumn)));
        if (const auto found = ids_.find(bytes); found != ids_.end())
            return found->second;
        const quint32 id = image.TextIdOf(column, QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        // An answer of kNoTextId is not remembered, so the image is asked again when the same text
        // comes back.
        if (id != RecordImage::kNoTextId)
            ids_.emplace(bytes, id);
        return id;
    }

private:
    // With is_transparent, here and in std::equal_to<>, find takes the string_view as it is;
    // otherwise each lookup would build a std::string first.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
    };
    std::unordered_map<std::string, quint32, Hash, std::equal_to<>> ids_;
};

// Reads every record into a new image; the result code of the failing step otherwise.
int LoadImage(sqlite3* db, RecordImage& image)
{
    // The row id comes first, so layout column c is result column c + 1, and the layout must list
    // the columns in the table's own order. Sorting by row id gives the record order that
    // ScanColumn relies on.
    Statement rows = Prepare(db, QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(QuotedRecordTable()));
    // A missing statement must never come back as SQLITE_OK, which ReadImage takes for a complete
    // load, so SQLITE_ERROR stands in when SQLite reports no error.
    if (!rows)
        return sqlite3_errcode(db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_extended_errcode(db);
    sqlite3_stmt* row = rows.get();
    const Layout& layout = image.FileLayout();
    // One row's values, reused for all rows. Every column is set anew on each row, also when it is
    // NULL or not held, so nothing of the row before remains.
    std::vector<RecordImage::LoadedValue> values(size_t(layout.size()));
    std::vector<TextIdsByBytes> texts(size_t(layout.size()));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
        for (int column = 0; column < layout.size(); ++column) {
            RecordImage::LoadedValue& value = values[size_t(column)];
            const FieldType type = layout[column].type;
            // The text is left unread here; ValueOf fetches it from the file when it is wanted.
            if (type == FieldType::Text && !image.Holds(column)) {
                value.textId = RecordImage::kNoTextId;
                continue;
            }
            const bool null = sqlite3_column_type(row, column + 1) == SQLITE_NULL;
            switch (type) {
            case FieldType::Number:
                // SQLite would turn NULL into 0.0, and a missing number could then not be told
                // from a true zero.
                value.number = null ? std::numeric_limits<double>::quiet_NaN() : sqlite3_column_double(row, column + 1);
                break;
            case FieldType::Date:
                value.date = null ? RecordImage::kNoDate : ColumnPackedDate(row, column + 1);
                break;
            case FieldType::Text:
                value.textId =
                    null ? RecordImage::kNoTextId : texts[size_t(column)].IdOf(image, column, row, column + 1);
                break;
            }
        }
        image.Append(sqlite3_column_int64(row, 0), values);
    }
    // Stepping ends with SQLITE_DONE on success; any other code goes back unchanged so that
    // ReadImage can ask IsDamage about it.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// One view moved from record to record, so a visitor must take what it needs during the call: the
// same object shows the next record afterwards. Each Read looks the field up by name.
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

// Gives -1 for an unknown name and for a field of another type alike, so callers need one test
// before they read numbers.
int NumberColumn(const RecordImage& image, const QString& numberField)
{
    const int column = image.ColumnOf(numberField);
    return column >= 0 && image.FileLayout()[column].type == FieldType::Number ? column : -1;
}

} // namespace

void ReportRefusal(const QString& path, const QString& reason)
{
    std::fprintf(stderr, "qinghe: refused %s: %s\n", QFile::encodeName(path).constData(), reason.toUtf8().constData());
}

// The SQL counts only until the statement is prepared; later calls return the same statement
// whatever they pass, so each Statement must stay with one text. A failed preparation is tried
// again on the next call. The statement may come back in mid-run, hence the resets in its users.
sqlite3_stmt* OpenFile::Prepared(Statement& statement, const QString& sql)
{
    if (!statement)
        statement = Prepare(db.get(), sql);
    return statement.get();
}

// The image must be set, since the layout comes from it, and column must be a valid index.
FieldValue OpenFile::ReadColumn(qint64 rowId, int column)
{
    if (size_t(column) >= columnReads.size())
        columnReads.resize(size_t(FileLayout().size()));
    // A column name cannot be bound as a parameter, so it is quoted into the SQL and each column
    // has its own statement; only the row id changes between calls.
    sqlite3_stmt* read = Prepared(columnReads[size_t(column)],
                                  QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?1")
                                      .arg(QuoteIdentifier(FileLayout()[column].name), QuotedRecordTable()));
    if (!read)
        return std::monostate{};
    sqlite3_reset(read);
    sqlite3_bind_int64(read, 1, rowId);
    FieldValue value;
    if (sqlite3_step(read) == SQLITE_ROW)
        value = ColumnValue(read, 0, FileLayout()[column].type);
    // Ends the run at once, as a statement left on its row would keep SQLite's read of the file
    // open.
    sqlite3_reset(read);
    return value;
}

bool OpenFile::StillCurrent(const QString& path) const
{
    // The identity shows a file replaced or altered at the path; data_version changes when another
    // connection commits, but not for commits on this one. If either cannot be read, the answer is
    // false and the image counts as stale.
    const std::optional<FileIdentity> now = Identify(path);
    return now && *now == identity && PragmaInteger(db.get(), "PRAGMA data_version") == dataVersion;
}

Outcome<> ReadImage(OpenFile& file, const Layout& layout, bool* damaged)
{
    sqlite3* db = file.db.get();
    if (Outcome<> schema = CheckRecordSchema(db, layout, file.expected); !schema)
        return schema;
    // Filled on the side and put in place only after a complete load, so a failure leaves the
    // file's earlier image and data version untouched.
    auto image = std::make_shared<RecordImage>(layout);
    const int loaded = LoadImage(db, *image);
    if (loaded != SQLITE_OK) {
        *damaged = IsDamage(loaded);
        return FailureReason{
            QStringLiteral("its records cannot be read (%1)").arg(QString::fromUtf8(sqlite3_errstr(loaded)))};
    }
    file.image = std::move(image);
    // Must be read in the same transaction as the rows: a commit by another connection in between
    // would otherwise be taken as already in the image.
    file.dataVersion = PragmaInteger(db, "PRAGMA data_version").value_or(0);
    return {};
}

FileReading ReadFileAlone(const QString& path, const std::optional<Layout>& expected)
{
    FileReading reading;
    Outcome<CheckedConnection> connection = ConnectRecordFile(path, ConnectionUse::ReadWrite);
    if (!connection) {
        reading.refusal = connection.Reason();
        return reading;
    }
    auto file = std::make_shared<OpenFile>();
    file->expected = expected;
    file->db = std::move(connection->db);
    sqlite3* db = file->db.get();
    // One read transaction, so that the schema, the records and the data version agree.
    Execute(db, "BEGIN");
    // The result is held until the transaction has been ended, so that a refusal does not return
    // with it still open. On a refusal reading.file stays null.
    const Outcome<> read = ReadImage(*file, connection->layout, &reading.damaged);
    Execute(db, "COMMIT");
    if (!read) {
        reading.refusal = read.Reason();
        return reading;
    }
    // The identity found after the read is preferred; the one taken on connecting serves when the
    // path can no longer be identified.
    file->identity = Identify(path).value_or(connection->identity);
    reading.file = std::move(file);
    return reading;
}

FieldValue ValueOf(const RecordImage& image, OpenFile& file, qint64 index, int column)
{
    // An unknown field name arrives here as a negative column and reads as an empty value.
    if (column < 0)
        return std::monostate{};
    if (image.Holds(column))
        return image.Value(index, column);
    return file.ReadColumn(image.RowId(index), column);
}

std::vector<char> TextMatches(const RecordImage& image, OpenFile& file, const RecordCondition& condition,
                              int* resultCode)
{
    *resultCode = SQLITE_DONE;
    std::vector<char> matches(size_t(image.Count()), 0);
    Statement select =
        Prepare(file.db.get(), QStringLiteral("SELECT rowid FROM %1 WHERE %2=?1 OR (?1='' AND %2 IS NULL)")
                                   .arg(QuotedRecordTable(), QuoteIdentifier(condition.field())));
    if (!select)
        return matches;
    const QByteArray text = condition.text().toUtf8();
    // ?1 stands twice in the SQL but is bound once. SQLITE_TRANSIENT makes SQLite take its own
    // copy of the bytes.
    sqlite3_bind_text(select.get(), 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
        if (const qint64 index = image.IndexOf(sqlite3_column_int64(select.get(), 0)); index >= 0)
            matches[size_t(index)] = 1;
    if (rc != SQLITE_DONE) {
        *resultCode = rc;
        // Clears the matches found before the failure, so that a partial sum cannot pass for a
        // whole one.
        std::fill(matches.begin(), matches.end(), 0);
    }
    return matches;
}

double SumOf(const RecordImage& image, OpenFile& file, const QString& numberField, const RecordCondition& condition,
             int* resultCode)
{
    *resultCode = SQLITE_DONE;
    // The image answers alone when it can evaluate the condition; otherwise SQLite picks the
    // records and the numbers still come from the image.
    if (image.CanEvaluate(condition))
        return image.Sum(image.ColumnOf(numberField), condition);
    const int column = NumberColumn(image, numberField);
    if (column < 0)
        return 0.0;
    const std::vector<char> matches = TextMatches(image, file, condition, resultCode);
    double sum = 0.0;
    for (qint64 i = 0; i < image.Count(); ++i)
        if (matches[size_t(i)])
            sum += AsNumber(image.Value(i, column));
    return sum;
}

void VisitNumbersOf(const RecordImage& image, OpenFile& file, const QString& numberField,
                    const RecordCondition& condition, const RecordImage::NumbersVisit& visit, int* resultCode)
{
    *resultCode = SQLITE_DONE;
    if (image.CanEvaluate(condition)) {
        image.VisitNumbers(image.ColumnOf(numberField), condition, visit);
        return;
    }
    const int column = NumberColumn(image, numberField);
    // Without such a number field, visit is not called at all.
    if (column < 0)
        return;
    const std::vector<char> matches = TextMatches(image, file, condition, resultCode);
    std::vector<qint64> indexes;
    std::vector<double> numbers;
    for (qint64 i = 0; i < image.Count(); ++i)
        if (matches[size_t(i)]) {
            indexes.push_back(i);
            numbers.push_back(AsNumber(image.Value(i, column)));
        }
    // Called once with all matches, with empty spans when there are none. The spans point at local
    // vectors, so the visitor must not keep them.
    visit(indexes, numbers);
}

void ScanRecords(std::shared_ptr<const RecordImage> image, OpenFile& file,
                 const std::function<void(const RecordView&)>& visit)
{
    ImageRecord record(*image, file);
    for (qint64 i = 0; i < image->Count(); ++i) {
        record.MoveTo(i);
        visit(record);
    }
}

const Layout& RecordTable::FileLayout() const
{
    // The result is a reference, so the empty layout has to outlive the call.
    static const Layout none;
    return image_ ? image_->FileLayout() : none;
}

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
    // One ordered pass over the column instead of a query for each record.
    Statement rows = Prepare(file_->db.get(), QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                                  .arg(QuoteIdentifier(field.name), QuotedRecordTable()));
    if (!rows)
        return;
    const qint64 count = image_->Count();
    qint64 index = 0;
    // Row ids ascend on both sides, so the two are walked together. With image ids 3, 5, 8 and
    // rows 3, 6, 8, row 3 visits index 0, row 6 moves past 5 and visits nothing, and row 8 visits
    // index 2.
    while (index < count && sqlite3_step(rows.get()) == SQLITE_ROW) {
        const qint64 rowId = sqlite3_column_int64(rows.get(), 0);
        while (index < count && image_->RowId(index) < rowId)
            ++index;
        // The index moves on after its visit, so no record is visited twice.
        if (index < count && image_->RowId(index) == rowId)
            visit(index++, ColumnValue(rows.get(), 1, field.type));
    }
}

void RecordTable::Scan(const std::function<void(const RecordView&)>& visit) const
{
    if (image_)
        ScanRecords(image_, *file_, visit);
}

double RecordTable::Sum(const QString& numberField, const RecordCondition& condition) const
{
    int resultCode = SQLITE_DONE;
    // The result code goes no further: if stepping through the matches fails, no record matches
    // and the sum is 0.
    return image_ ? SumOf(*image_, *file_, numberField, condition, &resultCode) : 0.0;
}

void RecordTable::VisitNumbers(const QString& numberField, const RecordCondition& condition,
                               const RecordImage::NumbersVisit& visit) const
{
    int resultCode = SQLITE_DONE;
    // After such a failure the visitor gets empty spans, just as when nothing matches.
    if (image_)
        VisitNumbersOf(*image_, *file_, numberField, condition, visit, &resultCode);
}

double RecordTable::Maximum(const QString& numberField) const
{
    return image_ ? image_->Maximum(image_->ColumnOf(numberField)) : 0.0;
}
