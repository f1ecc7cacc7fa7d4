// The 小计 kept per run of records: after a change only the runs it touched are summed again,
// and the sum is always the one a pass over every record gives.

#include <QTest>

#include "stats/kept_sums.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

namespace {

const QString kAmount = QStringLiteral("本次进帐");

} // namespace

class KeptLedgerSumTest final : public QObject {
    Q_OBJECT
private slots:
    void sumAfterAChange_data();
    void sumAfterAChange();
};

void KeptLedgerSumTest::sumAfterAChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("sum");
    QTest::newRow("an amount of the second run overwritten") << "overwrite"
                                                             << "1100";
    QTest::newRow("a record of the first run deleted") << "delete"
                                                       << "99.99";
    QTest::newRow("a record appended") << "append"
                                       << "100.5";
    QTest::newRow("the same records shown again") << "none"
                                                  << "100";
}

void KeptLedgerSumTest::sumAfterAChange()
{
    QFETCH(QString, change);
    QFETCH(QString, sum);
    TempBaseDirectory base;
    // Ten thousand records of 0.01 yuan: three runs of the image.
    WriteLedger(LedgerKind::Income, {Record(0.01, QDate(2026, 1, 1))});
    QVERIFY(RunSql(LedgerPath(LedgerKind::Income),
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                   "INSERT INTO 记录 SELECT 记录.* FROM 记录, n"));
    RecordStore store;
    QVERIFY(OpenAlone(store, LedgerPath(LedgerKind::Income)));
    KeptLedgerSum kept;
    QCOMPARE(kept.Sum(store.Table(), kAmount).Text(), QStringLiteral("100"));

    if (change == "overwrite") {
        store.GoTo(5000);
        QVERIFY(store.Write(Record(1000.01, QDate(2026, 1, 1)).Values()));
    } else if (change == "delete") {
        store.GoTo(1);
        QVERIFY(store.Delete());
        QVERIFY(store.Purge());
    } else if (change == "append") {
        QVERIFY(store.Append(Record(0.5, QDate(2026, 1, 2)).Values()));
    }
    QCOMPARE(kept.Sum(store.Table(), kAmount).Text(), sum);
}

QTEST_GUILESS_MAIN(KeptLedgerSumTest)
#include "test_kept_ledger_sum.moc"
