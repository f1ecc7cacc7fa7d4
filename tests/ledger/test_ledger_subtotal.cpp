// The subtotal of a ledger page: the exact sum of the whole ledger, 0 when the ledger holds no
// record, 溢出 when the sum is not finite.

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "support/window_fixture.h"

// Writes ledgers to disk, opens the window through WindowFixture and reads back the text that a
// page shows as its subtotal. NamesOf turns a ledger kind into the page's object names, so one
// test body covers income and expense rows. The tests share one order: fixture, ledger, Open, then
// the click on the page button, since the label is empty until the page is entered. Later steps
// delete records, remove the ledger file or measure the label's font.
Q_DECLARE_METATYPE(LedgerKind)

namespace {

struct PageNames {
    const char* pageButton;
    const char* subtotal;
    const char* deleteButton;
};

PageNames NamesOf(LedgerKind kind)
{
    // A kind other than Income gets the expense names. The fields point at string literals, so the
    // returned copy stays valid after the call.
    return kind == LedgerKind::Income ? PageNames{"按钮1", "进帐小计", "按钮7"}
                                      : PageNames{"按钮2", "支出小计", "按钮13"};
}

using Amounts = QList<double>;

} // namespace

class LedgerSubtotalTest final : public QObject {
    Q_OBJECT
private slots:
    void subtotal_data();
    void subtotal();
    void deletingTheLastRecordLeavesZero_data();
    void deletingTheLastRecordLeavesZero();
    void missingLedgerKeepsTheSubtotal();
    void longSubtotalShrinksToFit_data();
    void longSubtotalShrinksToFit();
};

void LedgerSubtotalTest::subtotal_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<Amounts>("amounts");
    QTest::addColumn<QString>("subtotal");
    QTest::newRow("income 100 + 200 + 50") << LedgerKind::Income << Amounts{100, 200, 50} << "350";
    // As doubles, 0.1 + 0.2 gives 0.30000000000000004, so plain addition printed at full precision
    // would fail here.
    QTest::newRow("income 0.1 + 0.2") << LedgerKind::Income << Amounts{0.1, 0.2} << "0.3";
    // Plain double addition leaves about 5.55e-17 here instead of zero, which tells an exact sum
    // from a nearly exact one.
    QTest::newRow("expense 0.1 + 0.2 - 0.3") << LedgerKind::Expense << Amounts{0.1, 0.2, -0.3} << "0";
    // The parentheses matter: this is thirty entries of 0.07, and 30 × 0.07 = 2.1. Braces would
    // make two entries, 30 and 0.07.
    QTest::newRow("expense of many cents") << LedgerKind::Expense << Amounts(30, 0.07) << "2.1";
    QTest::newRow("income empty") << LedgerKind::Income << Amounts{} << "0";
    QTest::newRow("expense empty") << LedgerKind::Expense << Amounts{} << "0";
    // Each amount is finite, but their sum, 2e308, is above the largest double, about 1.8e308.
    QTest::newRow("income beyond the doubles") << LedgerKind::Income << Amounts{1e308, 1e308} << "溢出";
}

void LedgerSubtotalTest::subtotal()
{
    QFETCH(LedgerKind, kind);
    QFETCH(Amounts, amounts);
    QFETCH(QString, subtotal);
    WindowFixture f;
    std::vector<LedgerRecord> records;
    for (const double amount : amounts)
        records.push_back(Record(amount, QDate(2026, 1, 1)));
    WriteLedger(kind, records);
    f.Open();
    QCOMPARE(f.Text(NamesOf(kind).subtotal), QString()); // empty until the page is entered
    f.Click(NamesOf(kind).pageButton);
    QCOMPARE(f.Text(NamesOf(kind).subtotal), subtotal);
}

void LedgerSubtotalTest::deletingTheLastRecordLeavesZero_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::newRow("income") << LedgerKind::Income;
    QTest::newRow("expense") << LedgerKind::Expense;
}

void LedgerSubtotalTest::deletingTheLastRecordLeavesZero()
{
    QFETCH(LedgerKind, kind);
    WindowFixture f;
    WriteLedger(kind, {Record(300, QDate(2026, 1, 1)), Record(0.5, QDate(2026, 1, 2))});
    f.Open();
    f.Click(NamesOf(kind).pageButton);
    QCOMPARE(f.Text(NamesOf(kind).subtotal), QStringLiteral("300.5"));
    // The answer is set before the click that needs it, once for each delete.
    f.Dialogs().AnswerYes();
    f.Click(NamesOf(kind).deleteButton);
    // The test selects no row, and 300.5 drops to 0.5, so the first delete must take the 300
    // record, the earlier of the two.
    QCOMPARE(f.Text(NamesOf(kind).subtotal), QStringLiteral("0.5"));
    f.Dialogs().AnswerYes();
    f.Click(NamesOf(kind).deleteButton);
    QCOMPARE(ReadLedger(kind).size(), size_t(0));
    QCOMPARE(f.Text(NamesOf(kind).subtotal), QStringLiteral("0"));
    f.Click("按钮17");
    f.Click(NamesOf(kind).pageButton);
    QCOMPARE(f.Text(NamesOf(kind).subtotal), QStringLiteral("0"));
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

void LedgerSubtotalTest::missingLedgerKeepsTheSubtotal()
{
    WindowFixture f;
    WriteLedger(LedgerKind::Income, {Record(12.5, QDate(2026, 1, 1))});
    f.Open();
    f.Click("按钮1");
    QCOMPARE(f.Text("进帐小计"), QStringLiteral("12.5"));
    f.Click("按钮17");
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Income)));
    // A missing file is not an empty ledger: without records the page shows 0, without the file it
    // keeps the 12.5 of the previous visit.
    f.Click("按钮1");
    QCOMPARE(f.Text("进帐小计"), QStringLiteral("12.5"));
}

void LedgerSubtotalTest::longSubtotalShrinksToFit_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<Amounts>("amounts");
    QTest::addColumn<QString>("subtotal");
    QTest::newRow("income of eleven digits and cents")
        << LedgerKind::Income << Amounts{9999999999.99, 9359378441.48} << "19359378441.47";
    QTest::newRow("expense of twelve digits")
        << LedgerKind::Expense << Amounts{999999999999.99, -0.5} << "999999999999.49";
}

// A figure too long for the label is drawn smaller, whole; a short one keeps the page's size.
void LedgerSubtotalTest::longSubtotalShrinksToFit()
{
    QFETCH(LedgerKind, kind);
    QFETCH(Amounts, amounts);
    QFETCH(QString, subtotal);
    WindowFixture f;
    std::vector<LedgerRecord> records;
    for (const double amount : amounts)
        records.push_back(Record(amount, QDate(2026, 1, 1)));
    WriteLedger(kind, records);
    f.Open();
    f.Click(NamesOf(kind).pageButton);
    auto* label = f.Find<QLabel>(NamesOf(kind).subtotal);
    QCOMPARE(label->text(), subtotal);
    QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(subtotal) <= label->contentsRect().width(),
             qPrintable(QString::number(label->font().pixelSize())));
    // pixelSize() returns -1 for a font sized in points, so this also requires a size set in
    // pixels.
    QVERIFY(label->font().pixelSize() >= 8);

    f.Dialogs().AnswerYes();
    f.Click(NamesOf(kind).deleteButton);
    f.Dialogs().AnswerYes();
    f.Click(NamesOf(kind).deleteButton);
    f.Click("按钮17");
    f.Click(NamesOf(kind).pageButton);
    QCOMPARE(label->text(), QStringLiteral("0"));
    // With both records deleted and the page entered again, the short "0" must bring the same
    // label back to 16 pixels. Code that could shrink the font but not restore it would fail here.
    QCOMPARE(label->font().pixelSize(), 16);
}

QTEST_MAIN(LedgerSubtotalTest)
#include "test_ledger_subtotal.moc"
