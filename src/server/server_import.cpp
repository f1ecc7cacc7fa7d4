/*
 * Writes the importable rows of a bill preview to the server in one transaction. Each row becomes
 * a ledger record and an import log entry, and the log insert goes first because it decides: if
 * the key is already there, the ledger insert is left out and the row is counted as already
 * imported. A refusal returns before Commit, so log entries and records are rolled back together.
 */
#include "server/server_import.h"

#include <QStringList>

#include <algorithm>

#include "bills/import_log.h"
#include "server/server_tables.h"
#include "server/server_values.h"

namespace {

struct ImportRow {
    LedgerKind kind = LedgerKind::Income;
    FieldValues record;
    FieldValues entry;
};

// Parameters are numbered from 1 in layout order, so a three-field layout gives "VALUES ($1, $2,
// $3)", and the values must be bound in that order.
QString InsertInto(const QString& table, const Layout& layout, const QString& tail = QString())
{
    QStringList fields;
    QStringList params;
    for (qsizetype i = 0; i < layout.size(); ++i) {
        fields << QuotedName(layout[i].name);
        params << QStringLiteral("$%1").arg(i + 1);
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
        .arg(QualifiedTable(table), fields.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")), tail);
}

} // namespace

Outcome<ServerImportMade> ImportToServer(PgConnection& connection, const ImportPreview& preview, const QDate& today)
{
    std::vector<ImportRow> rows;
    for (const PreviewRow& row : preview.rows) {
        if (!row.WillImport())
            continue;
        const Bill& bill = preview.bills[row.bill];
        rows.push_back({*row.kind,
                        LedgerRecord{row.Amount(), row.row.date, preview.person, row.category, row.note}.Values(),
                        ImportLog::Entry(bill.source, row.row, *row.kind, today)});
    }
    // The log key (source, order number, time, amount, direction) orders the rows.
    std::sort(rows.begin(), rows.end(), [](const ImportRow& a, const ImportRow& b) {
        // The comparison is by text, where "10" comes before "9"; any fixed order will do. Two
        // imports running at once then insert their shared keys in the same order, so they do not
        // end up each waiting for the other.
        const PgValues x = ServerValues(a.entry);
        const PgValues y = ServerValues(b.entry);
        return std::lexicographical_compare(x.begin(), x.begin() + 5, y.begin(), y.begin() + 5);
    });
    const ServerTable& log = ServerTableOf(DataFileUse::ImportLog);
    // RETURNING gives a row only when one was inserted. A duplicate therefore shows as zero rows
    // and not as an error, which would abort the whole transaction.
    const QString logInsert =
        InsertInto(log.name, log.layout, QStringLiteral(" ON CONFLICT (%1) DO NOTHING RETURNING id").arg([] {
            QStringList quoted;
            for (const QString& column : ImportLogKeyColumns())
                quoted << QuotedName(column);
            return quoted.join(QStringLiteral(", "));
        }()));
    PgTransaction transaction(connection);
    if (!transaction.Started()) {
        return FailureReason{transaction.Started().Reason()};
    }
    std::array<qint64, 2> added{};
    qint64 already = 0;
    for (const ImportRow& row : rows) {
        const Outcome<PgResult> logged = connection.Exec(logInsert, ServerValues(row.entry));
        if (!logged) {
            return FailureReason{logged.Reason()};
        }
        // This also catches a second row with the same key within this import.
        if (logged->Rows() == 0) {
            ++already;
            continue;
        }
        const ServerTable& ledger = ServerTableOf(DataFileUse::Ledger, row.kind);
        if (const Outcome<PgResult> inserted =
                connection.Exec(InsertInto(ledger.name, ledger.layout), ServerValues(row.record));
            !inserted) {
            return FailureReason{inserted.Reason()};
        }
        ++added[size_t(row.kind)];
    }
    if (const Outcome<> committed = transaction.Commit(); !committed) {
        return FailureReason{committed.Reason()};
    }
    return ServerImportMade{added, already};
}
