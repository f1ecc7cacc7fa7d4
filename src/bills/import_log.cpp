#include "bills/import_log.h"

#include <QFileInfo>

#include <cmath>

#include "bills/import_files.h"
#include "store/record_store.h"

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString JoinKey(const QString& source, const QString& order, const QString& time, const QString& amount,
                const QString& direction)
{
    return QStringList{source, order, time, amount, direction}.join(u'\x1f');
}

} // namespace

QString ImportLog::Key(BillSource source, const BillRow& row)
{
    return JoinKey(SourceName(source), row.orderNumber, row.time.toString(kTimeFormat), row.AmountText(),
                   DirectionName(row.direction));
}

FieldValues ImportLog::Entry(BillSource source, const BillRow& row, LedgerKind kind, const QDate& today)
{
    return {SourceName(source),
            row.orderNumber,
            row.time.toString(kTimeFormat),
            row.Amount(),
            DirectionName(row.direction),
            NamesOf(kind).ledgerFile,
            today};
}

ImportLog ImportLog::Load(RecordStore& store)
{
    ImportLog log;
    const Layout layout = ImportLogLayout();
    if (!QFileInfo::exists(ImportLogPath()) || !OpenAlone(store, ImportLogPath()) || store.FileLayout() != layout) {
        store.CloseAll();
        return log;
    }
    store.Scan([&](const RecordView& record) {
        BillRow amount;
        amount.cents = std::llround(record.Number(layout[3].name) * 100.0);
        log.keys_.insert(JoinKey(record.Text(layout[0].name), record.Text(layout[1].name), record.Text(layout[2].name),
                                 amount.AmountText(), record.Text(layout[4].name)));
    });
    store.CloseAll();
    return log;
}
