// read_ledger FILE KIND: prints the records of a ledger file through the record store, one per
// line as amount|date|person|category|note (KIND is income or expense).

#include <QCoreApplication>

#include <cstdio>

#include "base/text_functions.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const LedgerKind kind = QByteArray(argv[2]) == "expense" ? LedgerKind::Expense : LedgerKind::Income;
    RecordStore store;
    if (!store.Open(QString::fromLocal8Bit(argv[1])))
        return 1;
    for (store.First(); !store.PastEnd(); store.Skip()) {
        const LedgerRecord r = LedgerRecord::Current(store, kind);
        const QString line =
            QStringList{NumberToText(r.amount), DateText(r.date), r.person, r.category, r.note}.join(u'|');
        std::printf("%s\n", line.toUtf8().constData());
    }
    return 0;
}
