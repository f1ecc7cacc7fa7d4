// The batch append: many records to one record file and its companion in one transaction.

#include "store/record_store.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include "store/sqlite_handle.h"

namespace {

const QString kTable = QStringLiteral("\"记录\"");

// True when the schema's table in the named database has exactly the layout's columns.
bool HasLayout(sqlite3* db, const char* schema, const Layout& layout)
{
    Statement info = Prepare(db, QStringLiteral("PRAGMA %1.table_info(%2)").arg(QLatin1String(schema), kTable));
    if (!info)
        return false;
    int column = 0;
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
        if (column >= layout.size() || layout[column].name != name)
            return false;
        ++column;
    }
    return column == layout.size();
}

bool InsertAll(sqlite3* db, const char* schema, const Layout& layout, const std::vector<FieldValues>& records)
{
    if (records.empty())
        return true;
    QStringList parameters;
    for (int i = 1; i <= layout.size(); ++i)
        parameters << QStringLiteral("?%1").arg(i);
    Statement insert = Prepare(
        db, QStringLiteral("INSERT INTO %1.%2 VALUES(%3)").arg(QLatin1String(schema), kTable, parameters.join(u',')));
    if (!insert)
        return false;
    for (const FieldValues& values : records) {
        if (!BindValues(insert.get(), values))
            return false;
        const int rc = sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
        sqlite3_clear_bindings(insert.get());
        if (rc != SQLITE_DONE)
            return false;
    }
    return true;
}

} // namespace

bool RecordStore::AppendBatch(const QString& path, const std::vector<FieldValues>& records,
                              const QString& companionPath, const std::vector<FieldValues>& companionRecords)
{
    // The checks of Open, and the values against each file's layout, before anything is written.
    const auto check = [this](const QString& file, const std::vector<FieldValues>& values, Layout& layout) {
        if (!Open(file))
            return false;
        layout = FileLayout();
        const bool fits =
            std::all_of(values.cbegin(), values.cend(), [this](const FieldValues& v) { return CanWrite(&v); });
        const bool writable = CanWrite(nullptr);
        CloseAll();
        return fits && writable;
    };
    Layout layout;
    Layout companionLayout;
    if (path == companionPath || !check(companionPath, companionRecords, companionLayout) ||
        !check(path, records, layout))
        return false;

    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteHandle connection(raw);
    if (opened != SQLITE_OK)
        return false;
    sqlite3* db = connection.get();
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_busy_timeout(db, 2000);
    Execute(db, "PRAGMA trusted_schema=OFF");
    Statement attach = Prepare(db, QStringLiteral("ATTACH DATABASE ?1 AS companion"));
    const QByteArray companionName = QFile::encodeName(companionPath);
    if (!attach ||
        sqlite3_bind_text(attach.get(), 1, companionName.constData(), int(companionName.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK ||
        sqlite3_step(attach.get()) != SQLITE_DONE)
        return false;
    attach.reset();
    // Both files commit together through a super-journal; each commit reaches the disk first.
    if (!Execute(db, "PRAGMA main.synchronous=FULL") || !Execute(db, "PRAGMA companion.synchronous=FULL") ||
        !Execute(db, "PRAGMA main.journal_mode=TRUNCATE") || !Execute(db, "PRAGMA companion.journal_mode=TRUNCATE"))
        return false;
    if (!Execute(db, "BEGIN IMMEDIATE"))
        return false;
    // The files locked are still the ones checked, and the records go in.
    const bool written = HasLayout(db, "main", layout) && HasLayout(db, "companion", companionLayout) &&
                         InsertAll(db, "main", layout, records) &&
                         InsertAll(db, "companion", companionLayout, companionRecords) && Execute(db, "COMMIT");
    if (!written)
        Execute(db, "ROLLBACK");
    // The kept images no longer show these files; the next Open reads them afresh.
    kept_.erase(path);
    kept_.erase(companionPath);
    return written;
}

namespace {

// The records of the main file in record order, each value as its field's type reads it.
bool ReadAll(sqlite3* db, const Layout& layout, std::vector<FieldValues>* records)
{
    Statement select = Prepare(db, QStringLiteral("SELECT * FROM main.%1 ORDER BY rowid").arg(kTable));
    if (!select)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        FieldValues values;
        for (int i = 0; i < layout.size(); ++i) {
            sqlite3_stmt* row = select.get();
            const int type = sqlite3_column_type(row, i);
            if (type == SQLITE_NULL) {
                values << FieldValue();
                continue;
            }
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, i)));
            switch (layout[i].type) {
            case FieldType::Number:
                values << (type == SQLITE_INTEGER || type == SQLITE_FLOAT ? FieldValue(sqlite3_column_double(row, i))
                                                                          : FieldValue());
                break;
            case FieldType::Date: {
                const QDate date = QDate::fromString(text, Qt::ISODate);
                values << (date.isValid() ? FieldValue(date) : FieldValue());
                break;
            }
            case FieldType::Text:
                values << FieldValue(text);
                break;
            }
        }
        records->push_back(std::move(values));
    }
    return rc == SQLITE_DONE;
}

bool FitsLayout(const Layout& layout, const FieldValues& values)
{
    if (values.size() != layout.size())
        return false;
    for (int i = 0; i < layout.size(); ++i) {
        const FieldValue& value = values[i];
        const bool fits = std::holds_alternative<std::monostate>(value) ||
                          (layout[i].type == FieldType::Number && std::holds_alternative<double>(value)) ||
                          (layout[i].type == FieldType::Date && std::holds_alternative<QDate>(value)) ||
                          (layout[i].type == FieldType::Text && std::holds_alternative<QString>(value));
        if (!fits)
            return false;
    }
    return true;
}

} // namespace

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

    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(paths.front()).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteHandle connection(raw);
    if (opened != SQLITE_OK)
        return false;
    sqlite3* db = connection.get();
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_busy_timeout(db, 5000);
    Execute(db, "PRAGMA trusted_schema=OFF");
    QList<QByteArray> schemas{"main"};
    for (qsizetype i = 1; i < paths.size(); ++i) {
        schemas << "part" + QByteArray::number(i);
        Statement attach = Prepare(db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(QLatin1String(schemas.back())));
        const QByteArray name = QFile::encodeName(paths[i]);
        if (!attach ||
            sqlite3_bind_text(attach.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(attach.get()) != SQLITE_DONE)
            return false;
    }
    for (const QByteArray& schema : schemas)
        if (!Execute(db, QByteArray("PRAGMA " + schema + ".synchronous=FULL").constData()) ||
            !Execute(db, QByteArray("PRAGMA " + schema + ".journal_mode=TRUNCATE").constData()))
            return false;
    // BEGIN IMMEDIATE takes the write lock of every attached file, in the order of the paths,
    // before plan reads them; another program doing the same waits for it (the busy timeout).
    bool written = Execute(db, "BEGIN IMMEDIATE");
    if (!written)
        return false;
    for (size_t i = 0; i < layouts.size() && written; ++i)
        written = HasLayout(db, schemas[qsizetype(i)].constData(), layouts[i]);
    std::vector<FieldValues> first;
    written = written && ReadAll(db, layouts.front(), &first);
    const std::optional<std::vector<std::vector<FieldValues>>> records = written ? plan(first) : std::nullopt;
    written = records && records->size() == layouts.size();
    for (size_t i = 0; written && i < layouts.size(); ++i)
        written = std::all_of((*records)[i].cbegin(), (*records)[i].cend(),
                              [&](const FieldValues& values) { return FitsLayout(layouts[i], values); }) &&
                  InsertAll(db, schemas[qsizetype(i)].constData(), layouts[i], (*records)[i]);
    written = written && Execute(db, "COMMIT");
    if (!written)
        Execute(db, "ROLLBACK");
    for (const QString& path : paths)
        kept_.erase(path);
    return written;
}
