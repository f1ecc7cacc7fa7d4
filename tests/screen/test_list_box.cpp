#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "screen/list_box.h"

class ListBoxTest final : public QObject {
    Q_OBJECT
private slots:
    void refillSelectsNothingAndSaysNothing();
    void userSelectionIsReported();
};

void ListBoxTest::refillSelectsNothingAndSaysNothing()
{
    ListBox list;
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.SetColumns({QStringLiteral("甲"), QStringLiteral("乙")}, {80, 80});
    list.show();
    QSignalSpy selected(&list, &ListBox::rowSelected);
    list.Refill({{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("2"), QStringLiteral("b")}});
    list.selectRow(1);
    selected.clear();
    list.Refill({{QStringLiteral("3")}});
    QCOMPARE(selected.count(), 0);
    QCOMPARE(list.SelectedRow(), -1);
    QCOMPARE(list.RowCount(), 1);
    QCOMPARE(list.CellText(0, 0), QStringLiteral("3"));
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
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(2, 0)).center());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toInt(), 2);
    QTest::keyClick(&list, Qt::Key_Up);
    QCOMPARE(selected.last().first().toInt(), 1);
}

QTEST_MAIN(ListBoxTest)
#include "test_list_box.moc"
