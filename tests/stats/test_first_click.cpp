// The first figures right after start-up, while the ledgers are still being read whole: the
// statistics page, the pie and the year chart show their final figures from the ledgers'
// summaries at once.

#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include "screen/curve_chart.h"
#include "screen/pie_chart.h"
#include "support/held_ledger.h"
#include "support/window_fixture.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 20), QTime(10, 30));

} // namespace

class FirstClickTest final : public QObject {
    Q_OBJECT
private slots:
    void figuresWhileTheRecordsAreRead();
};

void FirstClickTest::figuresWhileTheRecordsAreRead()
{
    WindowFixture f(kNow);
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2026, 12, 1), QStringLiteral("妈妈")),
                                     Record(1000.25, QDate(2008, 3, 1)), Record(49.75, QDate(2026, 3, 9))});
    WriteLedger(LedgerKind::Expense, {Record(250.5, QDate(2026, 12, 5))});
    {
        // The last session's end left the summaries of the ledgers as they are.
        RecordStore last;
        for (const LedgerKind kind : kLedgerKinds)
            last.ReadInBackground(LedgerPath(kind), LedgerLayout(kind)).wait();
    }
    f.Open();
    const HeldLedger held(LedgerPath(LedgerKind::Income));
    QVERIFY(held.Held());
    f.Window().ReadLedgersInBackground();

    f.Click("按钮3");
    f.Click("按钮16");
    QCOMPARE((QStringList{f.Text("总收入"), f.Text("总支出"), f.Text("盈余")}),
             (QStringList{"4050 元", "250.5 元", "3799.5 元"}));
    f.Click("按钮36");
    QCOMPARE((QStringList{f.Text("月收入"), f.Text("月支出"), f.Text("月盈余")}),
             (QStringList{"3000 元", "250.5 元", "2749.5 元"}));
    f.Click("按钮37");
    QCOMPARE(f.Text("年收入"), QStringLiteral("3049.75 元"));
    QVERIFY(!QGuiApplication::overrideCursor());

    f.Click("按钮26");
    const auto* pie = f.Find<PieChart>("饼形图控件1");
    QCOMPARE((QStringList{pie->SectorCaption(0), pie->SectorCaption(1), pie->SectorCaption(2)}),
             (QStringList{"爸爸总收入：1050 元（25.9%）", "妈妈总收入：3000 元（74.1%）", "乖乖总收入：0 元（0.0%）"}));
    f.Click("按钮34");
    f.Click("按钮38");
    const auto* chart = f.Find<CurveChart>("曲线图控件1");
    QCOMPARE(chart->PointValue(0, 2), 49.75);
    QCOMPARE(chart->PointValue(0, 11), 3000.0);
    QCOMPARE(chart->PointValue(1, 11), 250.5);
    QVERIFY(!QGuiApplication::overrideCursor());
}

QTEST_MAIN(FirstClickTest)
#include "test_first_click.moc"
