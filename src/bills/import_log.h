#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>

#include <optional>

#include "bills/bill.h"
#include "store/field_value.h"
#include "store/ledger_files.h"

class RecordStore;
class RecordTable;

// The transactions imported before, by their key: source, order number, time, amount and
// direction (bills repeat an order number across different rows, so it is no key alone).
struct LogKey {
    BillSource source = BillSource::Alipay;
    QString orderNumber;
    QDate date;
    QTime time;
    qint64 cents = 0;
    Direction direction = Direction::Neutral;
    friend bool operator==(const LogKey&, const LogKey&) = default;
};
size_t qHash(const LogKey& key, size_t seed = 0);

// Where a logged transaction went: its ledger and the day of the import.
struct LoggedImport {
    std::optional<LedgerKind> ledger; // none for a ledger file the log names but this program does not
    QDate date;
    // "2026-12-20 已导入支出账本", for the preview to say why a row is marked.
    QString Text() const;
};

class ImportLog final {
public:
    // The keys of the log file as it is now; none when it is missing. The store's open file
    // and current record stay as they are.
    static ImportLog Load(RecordStore& store);
    // The keys of the records of a log file.
    static ImportLog Of(const RecordTable& table);

    static LogKey Key(BillSource source, const BillRow& row);
    // The first import of the transaction, or none.
    std::optional<LoggedImport> Find(const LogKey& key) const;

    // The log record of a row imported into the ledger of the kind today.
    static FieldValues Entry(BillSource source, const BillRow& row, LedgerKind kind, const QDate& today);

private:
    QHash<LogKey, LoggedImport> keys_;
};
