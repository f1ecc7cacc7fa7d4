/*
 * Presses the buttons of a ledger page and checks that the highlighted list row follows the
 * current record, lies in view and is not reported as a selection by the user. One table-driven
 * test moves, adds, cancels and deletes among 40 records; the other adds a record behind 100,000.
 * In both, a prepared record's amount equals its number, so row r shows r + 1 and landing on the
 * wrong record shows in the amount.
 */
#include <QSignalSpy>
#include <QTest>

#include "support/file_helpers.h"
#include "support/page_texts.h"
#include "support/window_fixture.h"

Q_DECLARE_METATYPE(LedgerKind)

namespace {

std::vector<LedgerRecord> Numbered(int count)
{
    std::vector<LedgerRecord> records;
    records.reserve(size_t(count));
    // Counting from 1 makes the amount equal the record number. The remainder keeps the dates
    // within 2026 for any count, as 299 days after January 1st is still October.
    for (int i = 1; i <= count; ++i)
        records.push_back(Record(i, QDate(2026, 1, 1).addDays(i % 300)));
    return records;
}

// Whether the row lies wholly inside the list's visible area.
bool RowInView(ListBox& list, int row)
{
    // The rectangle is in viewport coordinates. A row scrolled away lies outside the viewport and
    // a row cut off at the edge is not contained, so both count as out of view.
    const QRect place = list.visualRect(list.model()->index(row, 0));
    return place.isValid() && list.viewport()->rect().contains(place);
}

} // namespace

// On a ledger page the list keeps the current record's row in view and highlighted, as the
// program's doing rather than a selection by the user.
class ListFollowsRecordTest final : public QObject {
    Q_OBJECT
private slots:
    void rowFollowsTheRecord_data();
    void rowFollowsTheRecord();
    void aNewRecordIsInViewAmongAHundredThousand_data();
    void aNewRecordIsInViewAmongAHundredThousand();
};

void ListFollowsRecordTest::rowFollowsTheRecord_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::addColumn<QStringList>("steps"); // buttons, from the row selected first
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("amount");
    for (const LedgerKind kind : {LedgerKind::Income, LedgerKind::Expense}) {
        const LedgerPageTexts& n = LedgerTexts(kind);
        const QString side = kind == LedgerKind::Income ? "income" : "expense";
        // Names the row after its side, as in "income: add", and fills in the kind. The entries
        // below supply the steps, the start row, the expected row and the expected amount.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(side + ": " + name)) << kind;
        };
        row("|< from the last") << QStringList{n.navigationButtons[0]} << 39 << 0 << "1";
        row("< from the last") << QStringList{n.navigationButtons[1]} << 39 << 38 << "39";
        row("> from the first") << QStringList{n.navigationButtons[2]} << 0 << 1 << "2";
        row(">| from the first") << QStringList{n.navigationButtons[3]} << 0 << 39 << "40";
        // From row 20 to 21 to 22, which holds amount 23.
        row("> twice past row 20") << QStringList{n.navigationButtons[2], n.navigationButtons[2]} << 20 << 22 << "23";
        // The first press opens the form and the second saves it. The new record goes behind the
        // 40 others into row 40, with the 77 typed by the test.
        row("add") << QStringList{n.addButton, n.addButton} << 0 << 40 << "77";
        row("cancel an add") << QStringList{n.addButton, n.cancelButton} << 25 << 25 << "26";
        // Row 30 holds 31. Once it is gone, the record with 32 moves up into the same row.
        row("delete") << QStringList{n.deleteButton} << 30 << 30 << "32";
        // No record follows row 39, so the one before it becomes current.
        row("delete the last") << QStringList{n.deleteButton} << 39 << 38 << "39";
    }
}

void ListFollowsRecordTest::rowFollowsTheRecord()
{
    QFETCH(LedgerKind, kind);
    QFETCH(QStringList, steps);
    QFETCH(int, startRow);
    QFETCH(int, row);
    QFETCH(QString, amount);
    const LedgerPageTexts& n = LedgerTexts(kind);
    WindowFixture f;
    WriteLedger(kind, Numbered(40));
    f.Open();
    f.Click(n.pageButton);
    f.SelectRow(n.detailList, startRow);
    auto* list = f.Find<ListBox>(n.detailList);
    // Created after SelectRow(), so the starting selection is not counted.
    QSignalSpy userSelections(list, &ListBox::rowSelected);
    for (const QString& step : steps) {
        if (step == n.deleteButton)
            f.Dialogs().AnswerYes();
        f.Click(step);
        // The button has this text just after the press that opened the form, so 77 is typed once
        // and not after the saving press. In the cancel case the typed 77 must vanish again.
        if (step == n.addButton && f.Text(n.addButton) == QStringLiteral("保存添加"))
            f.Type(n.amountBox, "77");
    }
    QCOMPARE(f.Text(n.amountBox), amount);
    QCOMPARE(list->SelectedRow(), row);
    QVERIFY(RowInView(*list, row));
    QCOMPARE(list->CellText(row, 0), amount);
    QCOMPARE(userSelections.count(), 0); // the highlight is not taken for the user's choice
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

void ListFollowsRecordTest::aNewRecordIsInViewAmongAHundredThousand_data()
{
    QTest::addColumn<LedgerKind>("kind");
    QTest::newRow("income") << LedgerKind::Income;
    QTest::newRow("expense") << LedgerKind::Expense;
}

void ListFollowsRecordTest::aNewRecordIsInViewAmongAHundredThousand()
{
    QFETCH(LedgerKind, kind);
    const LedgerPageTexts& n = LedgerTexts(kind);
    WindowFixture f;
    // Written without records first, so that the INSERT below finds its table.
    WriteLedger(kind, {});
    // Records 1 to 100,000 with those amounts, in one transaction.
    QVERIFY(RunSql(LedgerPath(kind), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                     "INSERT INTO \"记录\" SELECT i, '2026-01-01', '爸爸', '工资', '' FROM n;"));
    f.Open();
    f.Click(n.pageButton);
    auto* list = f.Find<ListBox>(n.detailList);
    QCOMPARE(list->RowCount(), 100000);
    // Row 99999 is record 100,000, which confirms the order before a record is added.
    QCOMPARE(list->CellText(99999, 0), QStringLiteral("100000"));
    f.Click(n.addButton);
    f.Type(n.amountBox, "12.5");
    f.Click(n.addButton);
    QCOMPARE(list->RowCount(), 100001);
    QCOMPARE(list->SelectedRow(), 100000);
    QVERIFY(RowInView(*list, 100000));
    QCOMPARE(list->CellText(100000, 0), QStringLiteral("12.5"));

    f.Click(n.navigationButtons[0]);
    QVERIFY(RowInView(*list, 0));
    // Shows that the two ends do not fit in view together, so the check after the next click
    // proves that the list really scrolled.
    QVERIFY(!RowInView(*list, 100000));
    f.Click(n.navigationButtons[3]);
    QVERIFY(RowInView(*list, 100000));
    QCOMPARE(list->SelectedRow(), 100000);
}

QTEST_MAIN(ListFollowsRecordTest)
#include "test_list_follows_record.moc"
