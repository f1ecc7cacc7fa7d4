/*
 * Deletes the import log entries that no ledger record answers for. Both ledgers are first tallied
 * into one map by ledger, day and cents; then the log is walked once, each entry using up one
 * count or being deleted, and Purge finishes the work. One RecordStore serves the three files in
 * turn, each closed before the next is opened.
 */
#include "backup/import_log_trim.h"

#include <QDate>

#include <cmath>
#include <map>
#include <tuple>

#include "store/data_file_list.h"
#include "store/record_store.h"

namespace {

// A ledger record as an import log entry names it: the ledger, the day and the amount in cents.
using EntryKey = std::tuple<QString, qint64, qint64>;

// Rounds because 19.99 * 100.0 comes out just below 1999; truncated to 1998, it could miss its
// match.
qint64 Cents(double amount) { return std::llround(amount * 100.0); }

bool CountRecords(RecordStore& store, LedgerKind kind, const QString& path, std::map<EntryKey, qint64>& counts)
{
    if (!store.Open(path, LedgerLayout(kind)))
        return false;
    const LedgerFileNames& names = FilesOf(kind);
    store.Scan([&](const RecordView& record) {
        ++counts[{names.ledgerFile, record.Date(names.dateField).toJulianDay(),
                  Cents(record.Number(names.amountField))}];
    });
    store.CloseAll();
    return true;
}

} // namespace

Outcome<> TrimImportLog(const QString& logPath, const QString& incomeLedgerPath, const QString& expenseLedgerPath)
{
    const DataFile& log = DataFiles()[DataFileIndex(DataFileUse::ImportLog)];
    RecordStore store;
    std::map<EntryKey, qint64> records;
    if (!CountRecords(store, LedgerKind::Income, incomeLedgerPath, records) ||
        !CountRecords(store, LedgerKind::Expense, expenseLedgerPath, records))
        return FailureReason{QStringLiteral("无法读取恢复的账本")};
    if (!store.Open(logPath, log.layout))
        return FailureReason{QStringLiteral("无法读取 %1").arg(log.name)};
    // Taken by position, so these indexes depend on the field order of the import log's layout.
    const QString timeField = log.layout[2].name;
    const QString amountField = log.layout[3].name;
    const QString ledgerField = log.layout[5].name;
    // Counting straight up relies on Delete leaving the record numbers as they are until Purge.
    for (qint64 number = 1; number <= store.RecordCount(); ++number) {
        store.GoTo(number);
        const QDate day = QDate::fromString(AsText(store.Read(timeField)).left(10), Qt::ISODate);
        const EntryKey key{AsText(store.Read(ledgerField)), day.toJulianDay(),
                           Cents(AsNumber(store.Read(amountField)))};
        // With two equal records and three such entries, the first two entries stay and the third,
        // finding the count at 0, is deleted.
        const auto held = records.find(key);
        if (held != records.end() && held->second > 0)
            --held->second;
        else if (!store.Delete())
            return FailureReason{QStringLiteral("无法整理 %1").arg(log.name)};
    }
    if (!store.Purge())
        return FailureReason{QStringLiteral("无法整理 %1").arg(log.name)};
    store.CloseAll();
    return {};
}
