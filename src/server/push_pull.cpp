/*
 * Copies the family's data files to an empty server and back. A push reads the files into memory
 * before it connects, locks the tables, checks that they are empty and inserts in batches, all in
 * one transaction. A pull reads the tables from one snapshot, writes new files under scratch names
 * and renames them over the data files only when they are all written. In both directions the
 * lists run parallel to ServerTables(), and the values of a row follow the table's layout, so
 * index i or column n means the same thing throughout.
 */
#include "server/push_pull.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "base/base_paths.h"
#include "base/file_sync.h"
#include "server/server_tables.h"
#include "store/record_store.h"

namespace {

// Bounds the size of one statement's parameters. Their number does not grow with the rows, as each
// column travels as one array.
constexpr size_t kRowsPerInsert = 5000;

using ServerRows = std::vector<PgValues>;

// Seventeen significant digits bring a double back unchanged: 0.1 is sent as 0.10000000000000001.
// An invalid date and an empty field both become NULL.
PgValue ServerValue(const FieldValue& value)
{
    if (const double* number = std::get_if<double>(&value))
        return QString::number(*number, 'g', 17);
    if (const QDate* date = std::get_if<QDate>(&value))
        return date->isValid() ? PgValue(date->toString(Qt::ISODate)) : std::nullopt;
    if (const QString* text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

// Turns the server's text back into the field's type. NULL, and a date that does not parse, become
// an empty field.
FieldValue FileValue(const PgValue& value, FieldType type)
{
    if (!value)
        return std::monostate();
    switch (type) {
    case FieldType::Number:
        return value->toDouble();
    case FieldType::Date: {
        const QDate date = QDate::fromString(*value, Qt::ISODate);
        return date.isValid() ? FieldValue(date) : FieldValue(std::monostate());
    }
    case FieldType::Text:
        break;
    }
    return *value;
}

// An array parameter in PostgreSQL's text form, every element quoted.
QString ArrayLiteral(const ServerRows& rows, size_t from, size_t to, size_t column)
{
    QStringList elements;
    for (size_t row = from; row < to; ++row) {
        const PgValue& value = rows[row][column];
        if (!value) {
            // Unquoted, NULL is the SQL null; a field that holds the word NULL is quoted below and
            // stays text.
            elements << QStringLiteral("NULL");
            continue;
        }
        QString escaped = *value;
        // Backslashes are doubled first, or the ones put before the quotes would be doubled as
        // well. The text a"b\c becomes "a\"b\\c".
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        elements << u'"' + escaped + u'"';
    }
    return u'{' + elements.join(u',') + u'}';
}

// Push and pull both take their column list from here, which ties the order of columns to the
// layout.
QString FieldList(const Layout& layout)
{
    QStringList names;
    for (const Field& field : layout)
        names << QuotedName(field.name);
    return names.join(QStringLiteral(", "));
}

// INSERT … SELECT FROM unnest($1::numeric[], $2::date[], …) WITH ORDINALITY, in file order.
QString InsertStatement(const ServerTable& table)
{
    QStringList arrays;
    for (qsizetype i = 0; i < table.layout.size(); ++i)
        arrays << QStringLiteral("$%1::%2[]")
                      .arg(i + 1)
                      .arg(table.layout[i].type == FieldType::Number ? QStringLiteral("numeric")
                                                                     : ServerTypeOf(table.layout[i].type));
    const QString fields = FieldList(table.layout);
    // ord is the position within the arrays, so a batch goes in by the order in which the file was
    // scanned. The field list appears three times, as target, selection and names of the unnested
    // columns, and must be the same in each.
    return QStringLiteral(
               "INSERT INTO %1 (%2) SELECT %2 FROM unnest(%3) WITH ORDINALITY AS given(%2, ord) ORDER BY ord")
        .arg(QualifiedTable(table.name), fields, arrays.join(QStringLiteral(", ")));
}

// A missing file counts as an empty table where the table allows it and stops the push otherwise.
// A file that exists but does not open is a failure in both cases.
Outcome<ServerRows> ReadFile(const ServerTable& table, const QString& base)
{
    const QString path = DataPath(table.fileName, base);
    if (!QFileInfo::exists(path)) {
        if (table.mayBeMissing)
            return ServerRows{};
        return FailureReason{QStringLiteral("%1 不存在，什么也没有上传。").arg(path)};
    }
    RecordStore store;
    if (!store.Open(path, table.layout))
        return FailureReason{
            QStringLiteral("无法读取 %1（不是青禾账本的数据文件，或已损坏），什么也没有上传。").arg(path)};
    ServerRows rows;
    store.Scan([&](const RecordView& record) {
        PgValues values;
        // Follows the layout's order, because ArrayLiteral picks a column by its index in the row.
        for (const Field& field : table.layout)
            values.push_back(ServerValue(record.Read(field.name)));
        rows.push_back(std::move(values));
    });
    return rows;
}

// Scratch files lie in the data folder itself, so the final rename stays within one file system
// and needs no copying.
QString ScratchPath(const QString& folder, const QString& fileName)
{
    return QDir(folder).filePath(QStringLiteral(".pull-") + fileName);
}

// Removes a database file together with the side files SQLite may leave next to it. Files that are
// not there count as removed; the first that cannot be deleted ends the work with false.
bool RemoveScratch(const QString& path)
{
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
            return false;
    return true;
}

} // namespace

ServerOutcome PushBaseDirectory(const QString& uri, const QString& base)
{
    ServerOutcome outcome;
    std::vector<ServerRows> files(ServerTables().size());
    // A missing or unreadable file ends the push here, before the server is contacted.
    for (size_t i = 0; i < files.size(); ++i) {
        Outcome<ServerRows> read = ReadFile(ServerTables()[i], base);
        if (!read) {
            outcome.message = read.Reason();
            return outcome;
        }
        files[i] = read.Take();
    }
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri);
    if (!connected) {
        outcome.message = connected.Reason();
        return outcome;
    }
    const std::unique_ptr<PgConnection> connection = connected.Take();
    const auto failed = [&](const QString& what) {
        outcome.message = QStringLiteral("%1（%2），什么也没有上传。").arg(what, connection->Error());
        return outcome;
    };
    // Declared after the connection and so destroyed before it, which lets the ROLLBACK of an
    // early return still reach the server.
    PgTransaction transaction(*connection);
    QStringList tables;
    for (const ServerTable& table : ServerTables())
        tables << QualifiedTable(table.name);
    // EXCLUSIVE mode holds back other writers but lets plain reads go on. It lasts until the
    // transaction ends, so tables found empty below stay empty until the rows are in.
    if (!transaction.Started() ||
        !connection->Exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables.join(QStringLiteral(", "))))
             .Ok())
        return failed(QStringLiteral("无法锁定家庭服务器的表"));
    // All tables are checked before the first insert, and one row in any of them refuses the push.
    for (const ServerTable& table : ServerTables()) {
        const PgResult count =
            connection->Exec(QStringLiteral("SELECT count(*) FROM %1").arg(QualifiedTable(table.name)));
        if (!count.Ok())
            return failed(QStringLiteral("无法读取 %1").arg(table.name));
        if (count.Number(0, 0) > 0) {
            outcome.message = QStringLiteral("家庭服务器上已经有记录（%1 有 %2 条），只能上传到空的数据库，"
                                             "什么也没有上传。")
                                  .arg(table.name)
                                  .arg(count.Number(0, 0));
            return outcome;
        }
    }
    QStringList counts;
    for (size_t i = 0; i < files.size(); ++i) {
        const ServerTable& table = ServerTables()[i];
        const QString insert = InsertStatement(table);
        const ServerRows& rows = files[i];
        // With 12000 rows the batches are 0 to 5000, 5000 to 10000 and 10000 to 12000, the end not
        // included. An empty file sends no statement and is reported with 0 rows.
        for (size_t from = 0; from < rows.size(); from += kRowsPerInsert) {
            const size_t to = std::min(rows.size(), from + kRowsPerInsert);
            PgValues arrays;
            for (size_t column = 0; column < size_t(table.layout.size()); ++column)
                arrays.push_back(ArrayLiteral(rows, from, to, column));
            if (!connection->Exec(insert, arrays).Ok())
                return failed(QStringLiteral("无法上传 %1").arg(table.fileName));
        }
        counts << QStringLiteral("%1 %2 条").arg(table.name).arg(rows.size());
    }
    if (!transaction.Commit())
        return failed(QStringLiteral("无法提交"));
    outcome.done = true;
    outcome.message = QStringLiteral("已上传到家庭服务器：%1。").arg(counts.join(QStringLiteral("，")));
    return outcome;
}

ServerOutcome PullBaseDirectory(const QString& uri, const QString& base, bool force)
{
    ServerOutcome outcome;
    const QString folder = DataPath(QString(), base).chopped(1);
    // One existing data file is enough to refuse the pull, before the server is contacted.
    if (!force)
        for (const ServerTable& table : ServerTables())
            if (QFileInfo::exists(DataPath(table.fileName, base))) {
                outcome.message = QStringLiteral("%1 已经存在，没有覆盖任何文件（要覆盖请加 --force）。")
                                      .arg(DataPath(table.fileName, base));
                return outcome;
            }
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri);
    if (!connected) {
        outcome.message = connected.Reason();
        return outcome;
    }
    const std::unique_ptr<PgConnection> connection = connected.Take();
    std::vector<std::vector<FieldValues>> files;
    {
        // REPEATABLE READ shows all the tables as they were at the first SELECT, so a change made
        // between two reads cannot leave the files out of step with each other. The block ends the
        // transaction before any file is written; a read-only one has nothing to commit.
        PgTransaction snapshot(*connection, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        for (const ServerTable& table : ServerTables()) {
            const PgResult rows = connection->Exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY id")
                                                       .arg(FieldList(table.layout), QualifiedTable(table.name)));
            // A transaction that did not start is reported here as well, as reads outside it would
            // not share a snapshot.
            if (!snapshot.Started() || !rows.Ok()) {
                outcome.message = QStringLiteral("无法读取家庭服务器的 %1（%2），没有写入任何文件。")
                                      .arg(table.name, connection->Error());
                return outcome;
            }
            std::vector<FieldValues> records;
            records.reserve(size_t(rows.Rows()));
            for (int row = 0; row < rows.Rows(); ++row) {
                FieldValues values;
                for (int field = 0; field < table.layout.size(); ++field)
                    values.append(FileValue(rows.Value(row, field), table.layout[field].type));
                records.push_back(std::move(values));
            }
            files.push_back(std::move(records));
        }
    }
    if (!QDir().mkpath(folder)) {
        outcome.message = QStringLiteral("无法建立文件夹 %1，没有写入任何文件。").arg(folder);
        return outcome;
    }
    // Two files at a time through the store's batch append, each pair in one transaction.
    RecordStore store;
    const std::vector<ServerTable>& tables = ServerTables();
    // Stands in as the second file of a pair when the number of tables is odd; it gets no records
    // and is deleted afterwards.
    const QString spare = ScratchPath(folder, QStringLiteral("spare.edb"));
    const auto cleanUp = [&]() {
        for (const ServerTable& table : tables)
            RemoveScratch(ScratchPath(folder, table.fileName));
        RemoveScratch(spare);
    };
    // An interrupted pull may have left files under these same scratch names.
    cleanUp();
    // Five tables, for example, would go as 0 with 1, 2 with 3, and 4 with the spare file.
    for (size_t i = 0; i < tables.size(); i += 2) {
        const QString first = ScratchPath(folder, tables[i].fileName);
        const bool paired = i + 1 < tables.size();
        const QString second = paired ? ScratchPath(folder, tables[i + 1].fileName) : spare;
        const bool written =
            RecordStore::Create(first, tables[i].layout) &&
            RecordStore::Create(second, paired ? tables[i + 1].layout : tables[i].layout) &&
            store.AppendBatch(first, files[i], second, paired ? files[i + 1] : std::vector<FieldValues>{});
        if (!written) {
            cleanUp();
            outcome.message = QStringLiteral("无法写入 %1 里的新文件，没有改动任何数据文件。").arg(folder);
            return outcome;
        }
    }
    RemoveScratch(spare);
    QStringList counts;
    // Runs only after every new file is written, so a failure up to this point leaves the data
    // files as they were.
    for (size_t i = 0; i < tables.size(); ++i) {
        const QString target = DataPath(tables[i].fileName, base);
        // SQLite finds a log by the file's name, so one left from the old file must not meet the
        // new file under that name.
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(target + suffix);
        // POSIX rename replaces an existing target in one step, whereas QFile::rename refuses when
        // the target exists.
        if (std::rename(QFile::encodeName(ScratchPath(folder, tables[i].fileName)).constData(),
                        QFile::encodeName(target).constData()) != 0) {
            // Clears the scratch files not yet moved. Files already renamed stay in place, and the
            // message lists them.
            cleanUp();
            outcome.message =
                QStringLiteral("无法把新文件放到 %1（已写好的：%2）").arg(target, counts.join(QStringLiteral("，")));
            return outcome;
        }
        counts << QStringLiteral("%1 %2 条").arg(tables[i].fileName).arg(files[i].size());
    }
    // The renames have been made by now, so a failure here is reported without undoing them.
    if (!SyncFolder(folder)) {
        outcome.message = QStringLiteral("无法把 %1 写到磁盘上").arg(folder);
        return outcome;
    }
    outcome.done = true;
    outcome.message = QStringLiteral("已从家庭服务器写入 %1：%2。").arg(folder, counts.join(QStringLiteral("，")));
    return outcome;
}
