/*
 * Drives the main window through a full disk, through a second window on the same files, and
 * through a record that is replaced behind the page's back. Clicks and typed text go in by widget
 * name, and answers to questions are queued before the click that raises them. Afterwards the
 * message boxes are compared in order, and the files are read back directly, so both what the user
 * was told and what was stored are checked.
 */
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include "support/file_helpers.h"
#include "support/full_disk.h"
#include "support/window_fixture.h"

namespace {

// Gives the same records on each call, so one call can fill the file and another serve as the
// expected content. Amounts run 10, 20, 30; the day is i % 28 + 1, so 27 gives the 28th and 28 the
// 1st.
std::vector<LedgerRecord> Some(int count)
{
    std::vector<LedgerRecord> records;
    for (int i = 1; i <= count; ++i)
        records.push_back(Record(i * 10, QDate(2008, 1, i % 28 + 1), "爸爸", "工资", QString(30, QChar(u'注'))));
    return records;
}

} // namespace

class DiskFullAndTwoInstancesTest final : public QObject {
    Q_OBJECT
private slots:
    void aFullDiskFailsEveryWriteAndKeepsTheFile();
    void twoWindowsOnOneBaseDirectory();
    void aChangeToARecordAnotherProgramReplacedIsRefused_data();
    void aChangeToARecordAnotherProgramReplacedIsRefused();
};

void DiskFullAndTwoInstancesTest::aFullDiskFailsEveryWriteAndKeepsTheFile()
{
    WindowFixture f;
    WriteLedger(LedgerKind::Income, Some(40));
    f.Open();
    f.Click("按钮1");
    {
        // The disk is full only within this block; the adds after it need the room back.
        FullDisk full(1024);
        f.Click("按钮5");
        f.Type("进帐框", "7");
        f.Click("按钮5");
        f.Click("按钮6");
        f.Type("进帐框", "77"); // a modify that writes the record unchanged needs no room
        f.Dialogs().AnswerYes();
        f.Click("按钮8");
        f.Dialogs().AnswerYes();
        f.Click("按钮7");
        f.Click("按钮15");
        f.Type("编辑框2", "不会有");
        f.Dialogs().AnswerYes();
        f.Click("按钮28");
    }
    // The modify, the delete and the category add each ask first, so their failures stand at 2, 4
    // and 6 behind the questions at 1, 3 and 5. The ledger add asks nothing and fails at 0.
    // value() gives an empty string for a missing box, so the comparison fails without a crash.
    const QStringList texts = f.Dialogs().Texts();
    QCOMPARE(texts.value(0), QStringLiteral("添加失败！"));
    QCOMPARE(texts.value(2), QStringLiteral("修改失败！"));
    QCOMPARE(texts.value(4), QStringLiteral("删除失败！"));
    QCOMPARE(texts.value(6), QStringLiteral("数据库原因，添加失败！"));
    QCOMPARE(IntegrityCheck(LedgerPath(LedgerKind::Income)), QStringLiteral("ok"));
    // Amounts, dates and notes must all be as first written, so a half-done modify or delete would
    // show here.
    QCOMPARE(ReadLedger(LedgerKind::Income), Some(40));
    QCOMPARE(ReadCategories(LedgerKind::Income).contains("不会有"), false);
    // With room again, the same page goes on writing.
    f.Click("按钮1");
    f.Click("按钮5");
    f.Type("进帐框", "8");
    f.Click("按钮5");
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("添加成功！"));
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(41));
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

void DiskFullAndTwoInstancesTest::twoWindowsOnOneBaseDirectory()
{
    WindowFixture a;
    a.Open();
    // The second window has its own store and its own dialogs, and shares only the base directory
    // and the process with the first.
    RecordStore otherStore;
    ScriptedDialogs otherDialogs;
    MainWindow other(otherStore, otherDialogs, [] { return QDateTime(QDate(2026, 12, 20), QTime(11, 0)); });
    other.show();
    const auto click = [&other](const char* name) {
        QTest::mouseClick(other.findChild<QPushButton*>(name), Qt::LeftButton);
    };
    auto* otherList = other.findChild<ListBox*>("收入明细超级列表框");

    // Both windows enter the page while the ledger is still empty, so neither has seen the other's
    // record when it adds its own.
    a.Click("按钮1");
    click("按钮1");
    a.Click("按钮5");
    a.Type("进帐框", "100");
    a.Click("按钮5");
    click("按钮5"); // the other window adds without having seen the first record
    other.findChild<QLineEdit*>("进帐框")->setText("200");
    click("按钮5");
    // Two records mean that the second add went behind the first and did not overwrite it.
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(2));

    click("按钮1"); // the next page entry shows both
    QCOMPARE(otherList->RowCount(), 2);
    QCOMPARE(otherList->CellText(0, 0), QStringLiteral("100"));
    // Entering the page puts the first record in the form, so this turns the 100 added by the
    // first window into 150.
    other.findChild<QLineEdit*>("进帐框")->setText("150");
    otherDialogs.AnswerYes();
    click("按钮8");
    a.Click("按钮1");
    QCOMPARE(a.Text("进帐框"), QStringLiteral("150"));
    // Deletes that same first record, now 150. The first window must then list one row, 200, and
    // show 200 as the sum.
    otherDialogs.AnswerYes();
    click("按钮7");
    a.Click("按钮1");
    QCOMPARE(a.Find<ListBox>("收入明细超级列表框")->RowCount(), 1);
    QCOMPARE(a.Text("进帐框"), QStringLiteral("200"));
    a.Click("按钮17");
    QCOMPARE(a.Text("本月现收入"), QStringLiteral("200"));
    QCOMPARE(IntegrityCheck(LedgerPath(LedgerKind::Income)), QStringLiteral("ok"));
    QCOMPARE(otherDialogs.Problems(), QStringList());
    QCOMPARE(a.Dialogs().Problems(), QStringList());
}

void DiskFullAndTwoInstancesTest::aChangeToARecordAnotherProgramReplacedIsRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("modify") << "modify" << QStringList{"是否更新数据？", "修改失败！"};
    // The question still quotes the record with 300, as the form shows it, although the file holds
    // 888 in its place by then.
    QTest::newRow("delete") << "delete"
                            << QStringList{"是否确定要删除此记录：                   \r\n\r\n本次进帐:300\r\n"
                                           "进帐时间：2008年1月3日\r\n进帐人：爸爸\r\n进帐项:工资",
                                           "删除失败！"};
    QTest::newRow("category delete") << "category delete"
                                     << QStringList{"是否删除＜利息 ＞?", "数据库原因，删除失败！"};
}

void DiskFullAndTwoInstancesTest::aChangeToARecordAnotherProgramReplacedIsRefused()
{
    QFETCH(QString, action);
    QFETCH(QStringList, boxes);
    WindowFixture f;
    WriteLedger(LedgerKind::Income,
                {Record(100, QDate(2008, 1, 1)), Record(200, QDate(2008, 1, 2)), Record(300, QDate(2008, 1, 3))});
    WriteCategories(LedgerKind::Income, {"工资", "奖金", "利息"});
    // Another program deletes the shown record and adds one, which takes the same row.
    const auto replaceLedgerRecord = [] {
        // SQLite gives a new row the highest rowid plus one, so once row 3 is gone the insert gets
        // 3 again. The row number alone therefore cannot tell that the record is another one.
        QVERIFY(RunSql(LedgerPath(LedgerKind::Income),
                       "DELETE FROM \"记录\" WHERE rowid=3; "
                       "INSERT INTO \"记录\" VALUES(888,'2009-09-09','妈妈','奖金','别人加的');"));
    };
    f.Open();
    if (action == u"category delete") {
        f.Click("按钮15");
        // Rows count from 0, so this is the third category, the one with rowid 3.
        f.SelectRow("收入内容列表框", 2);
        // The swap happens while the question is open: the user has been asked about one category,
        // and another stands in its row when the answer comes.
        f.Dialogs().BeforeNextAnswer([] {
            QVERIFY(RunSql(CategoryPath(LedgerKind::Income),
                           "DELETE FROM \"记录\" WHERE rowid=3; INSERT INTO \"记录\" VALUES('红包');"));
        });
        f.Dialogs().AnswerYes();
        f.Click("按钮30");
        QCOMPARE(f.Dialogs().Texts(), boxes);
        QCOMPARE(ReadCategories(LedgerKind::Income), (QStringList{"工资", "奖金", "红包"}));
        auto* list = f.Find<ListBox>("收入内容列表框");
        QCOMPARE(list->RowCount(), 3);
        QCOMPARE(list->CellText(2), QStringLiteral("红包"));
        return;
    }
    f.Click("按钮1");
    f.Click("按钮21");
    // Makes sure that the form holds the third record, the one about to be replaced.
    QCOMPARE(f.Text("进帐框"), QStringLiteral("300"));
    replaceLedgerRecord();
    f.Dialogs().AnswerYes();
    if (action == u"modify") {
        // Neither this 555 nor the old 300 may be in the ledger afterwards.
        f.Type("进帐框", "555");
        f.Click("按钮8");
    } else {
        f.Click("按钮7");
    }
    QCOMPARE(f.Dialogs().Texts(), boxes);
    const std::vector<LedgerRecord> now{Record(100, QDate(2008, 1, 1)), Record(200, QDate(2008, 1, 2)),
                                        Record(888, QDate(2009, 9, 9), "妈妈", "奖金", "别人加的")};
    QCOMPARE(ReadLedger(LedgerKind::Income), now);
    // The page shows the file as it is now: the record that took the row, in the form and the list.
    QCOMPARE(f.Text("进帐框"), QStringLiteral("888"));
    QCOMPARE(f.Find<QComboBox>("进帐人")->currentText(), QStringLiteral("妈妈"));
    QCOMPARE(f.Find<QPlainTextEdit>("进帐备注框")->toPlainText(), QStringLiteral("别人加的"));
    // The list must have been reloaded too: still three rows, the last now showing 888.
    auto* list = f.Find<ListBox>("收入明细超级列表框");
    QCOMPARE(list->RowCount(), 3);
    QCOMPARE(list->CellText(2, 0), QStringLiteral("888"));
    QCOMPARE(f.Dialogs().Problems(), QStringList());
}

QTEST_MAIN(DiskFullAndTwoInstancesTest)
#include "test_disk_full_and_two_instances.moc"
