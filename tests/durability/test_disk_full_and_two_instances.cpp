#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// While an object of this lives, no file of this process can grow past `bytes`: the disk is full.
class FullDisk final {
public:
    explicit FullDisk(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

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
};

void DiskFullAndTwoInstancesTest::aFullDiskFailsEveryWriteAndKeepsTheFile()
{
    WindowFixture f;
    WriteLedger(LedgerKind::Income, Some(40));
    f.Open();
    f.Click("按钮1");
    {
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
    const QStringList texts = f.Dialogs().Texts();
    QCOMPARE(texts.value(0), QStringLiteral("添加失败！"));
    QCOMPARE(texts.value(2), QStringLiteral("修改失败！"));
    QCOMPARE(texts.value(4), QStringLiteral("删除失败！"));
    QCOMPARE(texts.value(6), QStringLiteral("数据库原因，添加失败！"));
    QCOMPARE(IntegrityCheck(LedgerPath(LedgerKind::Income)), QStringLiteral("ok"));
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
    RecordStore otherStore;
    ScriptedDialogs otherDialogs;
    MainWindow other(otherStore, otherDialogs, [] { return QDateTime(QDate(2026, 12, 20), QTime(11, 0)); });
    other.show();
    const auto click = [&other](const char* name) {
        QTest::mouseClick(other.findChild<QPushButton*>(name), Qt::LeftButton);
    };
    auto* otherList = other.findChild<ListBox*>("收入明细超级列表框");

    a.Click("按钮1");
    click("按钮1");
    a.Click("按钮5");
    a.Type("进帐框", "100");
    a.Click("按钮5");
    click("按钮5"); // the other window adds without having seen the first record
    other.findChild<QLineEdit*>("进帐框")->setText("200");
    click("按钮5");
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(2));

    click("按钮1"); // the next page entry shows both
    QCOMPARE(otherList->RowCount(), 2);
    QCOMPARE(otherList->CellText(0, 0), QStringLiteral("100"));
    other.findChild<QLineEdit*>("进帐框")->setText("150");
    otherDialogs.AnswerYes();
    click("按钮8");
    a.Click("按钮1");
    QCOMPARE(a.Text("进帐框"), QStringLiteral("150"));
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

QTEST_MAIN(DiskFullAndTwoInstancesTest)
#include "test_disk_full_and_two_instances.moc"
