#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <QTime>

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

class ImportLog final {
public:
    // The keys of the log file as it is now; none when it is missing. The store's open file
    // and current record stay as they are.
    static ImportLog Load(RecordStore& store);
    // The keys of the records of a log file.
    static ImportLog Of(const RecordTable& table);

    static LogKey Key(BillSource source, const BillRow& row);
    bool Contains(const LogKey& key) const { return keys_.contains(key); }
    void Add(const LogKey& key) { keys_.insert(key); }

    // The log record of a row imported into the ledger of the kind today.
    static FieldValues Entry(BillSource source, const BillRow& row, LedgerKind kind, const QDate& today);

private:
    QSet<LogKey> keys_;
};
