/*
 * Checks the list widget from two sides: what its model hands to the view, read through Shown, and
 * what its own accessors and the rowSelected signal tell the caller. Columns are set first and
 * rows filled in after, because a row's cells belong to the columns by position. CellText gives a
 * cell's text in full, while the display and tooltip roles give forms of it made for showing.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "screen/list_box.h"

class ListBoxTest final : public QObject {
    Q_OBJECT
private slots:
    void refillSelectsNothingAndSaysNothing();
    void userSelectionIsReported();
    void cellsShowOneLine_data();
    void cellsShowOneLine();
    void longCellsShowWholeInTheirTooltip_data();
    void longCellsShowWholeInTheirTooltip();
    void aHugeCellStaysCheap();
};

namespace {

QVariant Shown(const ListBox& list, int role) { return list.model()->data(list.model()->index(0, 0), role); }

} // namespace

void ListBoxTest::refillSelectsNothingAndSaysNothing()
{
    ListBox list;
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.SetColumns({QStringLiteral("甲"), QStringLiteral("乙")}, {80, 80});
    list.show();
    QSignalSpy selected(&list, &ListBox::rowSelected);
    list.Refill({{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("2"), QStringLiteral("b")}});
    list.selectRow(1);
    // Drops the signal from selectRow, so the count below belongs to the second Refill alone. That
    // one also takes the selected row away, as it leaves only row 0.
    selected.clear();
    list.Refill({{QStringLiteral("3")}});
    QCOMPARE(selected.count(), 0);
    QCOMPARE(list.SelectedRow(), -1);
    QCOMPARE(list.RowCount(), 1);
    QCOMPARE(list.CellText(0, 0), QStringLiteral("3"));
    // A row shorter than the column list reads as empty text in the columns it lacks, and so does
    // a row past the end.
    QCOMPARE(list.CellText(0, 1), QString());
    QCOMPARE(list.CellText(5, 0), QString());
    QCOMPARE(list.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("乙"));
}

void ListBoxTest::userSelectionIsReported()
{
    ListBox list;
    list.SetColumns({QStringLiteral("甲")}, {80});
    list.resize(200, 200);
    list.show();
    list.Refill({{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("3")}});
    QSignalSpy selected(&list, &ListBox::rowSelected);
    // Item views take mouse events on their viewport, and visualRect is in its coordinates; key
    // presses go to the list itself. The list is sized and shown beforehand so that the third row
    // has a place to click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(2, 0)).center());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toInt(), 2);
    QTest::keyClick(&list, Qt::Key_Up);
    QCOMPARE(selected.last().first().toInt(), 1);
}

void ListBoxTest::cellsShowOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one line") << "买菜 30 元"
                              << "买菜 30 元";
    QTest::newRow("two lines") << "两行\n备注"
                               << "两行…";
    QTest::newRow("CR LF") << "第一行\r\n第二行"
                           << "第一行…";
    QTest::newRow("empty") << ""
                           << "";
}

void ListBoxTest::cellsShowOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    ListBox list;
    list.SetColumns({QStringLiteral("备注")}, {300});
    list.Refill({{text}});
    QCOMPARE(Shown(list, Qt::DisplayRole).toString(), shown);
    QCOMPARE(list.CellText(0), text);
}

void ListBoxTest::longCellsShowWholeInTheirTooltip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tooltip");
    QTest::newRow("short: none") << "工资" << false;
    QTest::newRow("eleven characters: none") << "一二三四五六七八九十一" << false;
    QTest::newRow("twelve characters") << "一二三四五六七八九十一二" << true;
    QTest::newRow("short but on two lines") << "两行\n备注" << true;
    QTest::newRow("markup shows as text") << "<b>粗体</b> & 1 < 2 的备注" << true;
}

void ListBoxTest::longCellsShowWholeInTheirTooltip()
{
    QFETCH(QString, text);
    QFETCH(bool, tooltip);
    ListBox list;
    list.SetColumns({QStringLiteral("备注")}, {300});
    list.Refill({{text}});
    const QString shown = Shown(list, Qt::ToolTipRole).toString();
    QCOMPARE(!shown.isEmpty(), tooltip);
    // The expected text is escaped because Qt renders a tooltip that looks like markup as rich
    // text: typed angle brackets have to arrive escaped to be read as they were typed.
    if (tooltip)
        QVERIFY2(shown.contains(text.toHtmlEscaped()), qPrintable(shown));
}

void ListBoxTest::aHugeCellStaysCheap()
{
    // A pasted note of 10 million characters on one line: the row shows its beginning, the
    // tooltip a longer beginning, both marked as cut.
    const QString huge(10'000'000, u'a');
    ListBox list;
    list.SetColumns({QStringLiteral("备注")}, {300});
    list.resize(400, 100);
    list.show();
    list.Refill({{huge}});
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QString shown = Shown(list, Qt::DisplayRole).toString();
    // The cut mark counts towards the 300, so at most 299 characters come from the note;
    // chopped(1) takes the mark off before the prefix check.
    QVERIFY(shown.size() <= 300);
    QVERIFY(shown.endsWith(u'…'));
    QVERIFY(huge.startsWith(shown.chopped(1)));
    const QString tooltip = Shown(list, Qt::ToolTipRole).toString();
    QVERIFY(tooltip.size() <= 5000);
    QVERIFY(tooltip.contains(QStringLiteral("aaaa…")));
    QCOMPARE(list.CellText(0).size(), huge.size());
}

QTEST_MAIN(ListBoxTest)
#include "test_list_box.moc"
