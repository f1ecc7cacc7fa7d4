/*
 * Recognises transactions that an earlier import has already written. Of turns each record of the
 * log file into a LogKey, Key builds the same key from a bill row, and Find compares the two.
 * Entry writes the record that Of reads back, so their columns and text forms must stay in step.
 */
#include "bills/import_log.h"

#include <QFileInfo>

#include <cmath>

#include "bills/import_files.h"
#include "store/record_store.h"

// Mixes in the same fields that operator== compares. A field added to LogKey is compared at once
// by the defaulted operator, and should be added here to spread the keys.
size_t qHash(const LogKey& key, size_t seed)
{
    return qHashMulti(seed, int(key.source), key.orderNumber, key.date.toJulianDay(), key.time.msecsSinceStartOfDay(),
                      key.cents, int(key.direction));
}

LogKey ImportLog::Key(BillSource source, const BillRow& row)
{
    return {source, row.orderNumber, row.date, row.time, row.cents, row.direction};
}

// The day is left out when the log holds no valid date, and the ledger when its file name is not
// one of ours.
QString LoggedImport::Text() const
{
    const QString day = date.isValid() ? date.toString(Qt::ISODate) + u' ' : QString();
    if (!ledger)
        return day + QStringLiteral("已导入");
    return day + (*ledger == LedgerKind::Income ? QStringLiteral("已导入收入账本") : QStringLiteral("已导入支出账本"));
}

std::optional<LoggedImport> ImportLog::Find(const LogKey& key) const
{
    const auto found = keys_.constFind(key);
    if (found == keys_.cend())
        return std::nullopt;
    return *found;
}

FieldValues ImportLog::Entry(BillSource source, const BillRow& row, LedgerKind kind, const QDate& today)
{
    // The order is that of the log's columns, which Of reads by index 0 to 6.
    return {SourceName(source),           row.orderNumber,          row.TimeText(), row.Amount(),
            DirectionName(row.direction), FilesOf(kind).ledgerFile, today};
}

ImportLog ImportLog::Load(RecordStore& store)
{
    if (!QFileInfo::exists(ImportLogPath()))
        return {};
    const Outcome<RecordTable> table = store.Snapshot(ImportLogPath(), ImportLogLayout());
    return table ? Of(*table) : ImportLog();
}

ImportLog ImportLog::Of(const RecordTable& table)
{
    ImportLog log;
    const Layout layout = ImportLogLayout();
    // With other columns the indexes below would read the wrong fields, so such a file counts as
    // an empty log.
    if (table.FileLayout() != layout)
        return log;
    table.Scan([&](const RecordView& record) {
        const QString source = record.Text(layout[0].name);
        const QString time = record.Text(layout[2].name);
        const QString direction = record.Text(layout[4].name);
        LogKey key;
        key.source = source == SourceName(BillSource::WeChat) ? BillSource::WeChat : BillSource::Alipay;
        key.orderNumber = record.Text(layout[1].name);
        // "2026-12-20 08:15:30" gives the date from its first 10 characters and the time from
        // position 11, past the separator.
        key.date = QDate::fromString(time.left(10), Qt::ISODate);
        key.time = QTime::fromString(time.mid(11), Qt::ISODate);
        // Rounded, not truncated: 0.29 * 100.0 is just under 29 in a double and would otherwise
        // become 28 cents, a key that no row matches.
        key.cents = std::llround(record.Number(layout[3].name) * 100.0);
        key.direction = direction == DirectionName(Direction::Income)    ? Direction::Income
                        : direction == DirectionName(Direction::Expense) ? Direction::Expense
                                                                         : Direction::Neutral;
        LoggedImport logged;
        const QString ledger = record.Text(layout[5].name);
        for (const LedgerKind kind : kLedgerKinds)
            if (ledger == FilesOf(kind).ledgerFile)
                logged.ledger = kind;
        logged.date = record.Date(layout[6].name);
        // The first import of a transaction is the one to name.
        if (!log.keys_.contains(key))
            log.keys_.insert(key, logged);
    });
    return log;
}
