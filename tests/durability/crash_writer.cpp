// crash_writer FILE SEED: makes random appends, overwrites and deletions on a ledger file
// through the record store until it is killed. Before each change it writes the change to
// standard output, and after it "ok" or "failed", so its killer knows what was confirmed.

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

#include "base/text_functions.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    RecordStore store;
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!store.Open(path))
        return 1;
    QRandomGenerator random(quint32(QByteArray(argv[2]).toUInt()));
    for (int step = 0;; ++step) {
        const int kind = store.RecordCount() == 0 ? 0 : random.bounded(3);
        const double amount = random.bounded(100000) / 4.0;
        const QDate date = QDate(2006, 1, 1).addDays(random.bounded(7000));
        const QString person = Persons()[random.bounded(3)];
        const QString note = QStringLiteral("第%1步").arg(step);
        const LedgerRecord record{amount, date, person, QStringLiteral("工资"), note};
        const qint64 number = kind == 0 ? 0 : 1 + random.bounded(int(store.RecordCount()));
        std::printf("%c %lld %s|%s|%s|%s\n", "AWD"[kind], static_cast<long long>(number),
                    NumberToText(amount).toUtf8().constData(), date.toString(Qt::ISODate).toUtf8().constData(),
                    person.toUtf8().constData(), note.toUtf8().constData());
        std::fflush(stdout);
        bool ok = false;
        if (kind == 0) {
            ok = store.Append(record.Values()).Done();
        } else {
            store.GoTo(number);
            ok = kind == 1 ? store.Write(record.Values()).Done() : store.Delete() && store.Purge();
        }
        std::printf("%s\n", ok ? "ok" : "failed");
        std::fflush(stdout);
    }
}
