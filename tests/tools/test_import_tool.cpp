/*
 * Runs the bill import program as a separate process and checks its exit status, both output
 * streams and what it left in the ledgers. init makes a fresh TempBaseDirectory before a test and
 * cleanup drops it afterwards; Import starts the tool, waits for its end and hands back a Run. The
 * tests then read the ledgers in their own process, so they see what reached the disk. Status 0
 * stands for success, 1 for a refused file or base directory, 2 for wrong usage.
 */
#include <QFile>
#include <QProcess>
#include <QTest>

#include "bills/import_files.h"
#include "support/lock_holder.h"
#include "support/temp_base.h"

namespace {

// The tool runs in another working directory, so the macro's folder has to be an absolute path; a
// relative one would be looked up below that directory.
QString Fixture(const QString& name) { return QStringLiteral(QINGHE_BILL_FIXTURES "/") + name; }

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Without a directory the tool inherits the test's own working directory. A run that crashed gives
// -1, which equals none of the statuses expected here.
Run Import(const QStringList& arguments, const QString& directory = QString())
{
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(QStringLiteral(QINGHE_IMPORT_TOOL), arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class ImportToolTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helpAndVersion();
    void wrongUsageExitsWithTwo_data();
    void wrongUsageExitsWithTwo();
    void dryRunPrintsThePreviewAndWritesNothing();
    void importsThenFindsEverythingImported();
    void aRefusedFileExitsWithOneAndTheOthersGoIn();
    void homeOptionNamesTheBaseDirectory();
    void waitsForAnotherProgramsLockLongerThanTheWindow();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void ImportToolTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
}

// QtTest calls this after a failed test too, and after each data row. Without it the next init
// would make a new base directory while the old one still existed, since the assignment destroys
// the old object last.
void ImportToolTest::cleanup() { base_.reset(); }

void ImportToolTest::helpAndVersion()
{
    const Run help = Import({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains(QStringLiteral("--dry-run")));
    QVERIFY(help.out.contains(QStringLiteral("--person")));
    const Run version = Import({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QStringLiteral("qinghe-import " QINGHE_VERSION "\n"));
}

void ImportToolTest::wrongUsageExitsWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no file") << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--frobnicate", Fixture("alipay_2023.csv")};
    QTest::newRow("unknown person") << QStringList{"--person", "奶奶", Fixture("alipay_2023.csv")};
    QTest::newRow("person without value") << QStringList{"--person"};
}

void ImportToolTest::wrongUsageExitsWithTwo()
{
    QFETCH(QStringList, arguments);
    const Run run = Import(arguments, base_->Path());
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.isEmpty());
}

void ImportToolTest::dryRunPrintsThePreviewAndWritesNothing()
{
    const Run run = Import({"--dry-run", "--person", "妈妈", Fixture("wechat_2022.csv")}, base_->Path());
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains(QStringLiteral("微信支付账单明细，账户 小丽，6 行")));
    // The amount column is padded to eleven characters: 28.16 takes five and six spaces, 0.50
    // takes four and seven.
    QVERIFY(run.out.contains(QStringLiteral("2022-06-03 12:10:00 支出     28.16      餐饮")));
    QVERIFY(run.out.contains(QStringLiteral("2022-06-06 09:00:00 支出     0.50       其他支出")));
    // One income and five expenses make up the six rows announced above, with nothing skipped or
    // known from before.
    QVERIFY(run.out.contains(
        QStringLiteral("收入：导入 1 笔，共 88.88 元；支出：导入 5 笔，共 118.66 元；已导入过 0 笔；跳过 0 笔\n")));
    QVERIFY(run.out.contains(QStringLiteral("成员：妈妈\n")));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(0));
    QVERIFY(!QFile::exists(ImportLogPath()));
}

void ImportToolTest::importsThenFindsEverythingImported()
{
    const Run run = Import({"--person", "乖乖", Fixture("wechat_2023.xlsx")}, base_->Path());
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.endsWith(QStringLiteral("导入完成：收入账本新增 1 笔，支出账本新增 2 笔，未导入 2 笔。\n")));
    const std::vector<LedgerRecord> expense = ReadLedger(LedgerKind::Expense);
    QCOMPARE(expense.size(), size_t(2));
    QCOMPARE(expense[1],
             Record(4.0, QDate(2023, 4, 3), QStringLiteral("乖乖"), QStringLiteral("交通"), QStringLiteral("地铁站")));
    // No --person this time, yet the output must name 乖乖, the member of the first run. The 3
    // already imported are that run's 1 income and 2 expenses.
    const Run again = Import({Fixture("wechat_2023.xlsx")}, base_->Path());
    QCOMPARE(again.status, 0);
    QVERIFY(again.out.contains(QStringLiteral("已导入过 3 笔")));
    QVERIFY(again.out.contains(QStringLiteral("成员：乖乖\n")));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));
}

void ImportToolTest::aRefusedFileExitsWithOneAndTheOthersGoIn()
{
    // The refused file comes first, so the good one after it shows that the tool goes on; one
    // refusal is still enough for status 1.
    const Run run = Import({Fixture("truncated.xlsx"), Fixture("alipay_2019.csv")}, base_->Path());
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(Fixture("truncated.xlsx")));
    QVERIFY(run.err.contains(QStringLiteral("不是 xlsx 工作簿")));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));

    const Run none = Import({Fixture("not_a_bill.csv")}, base_->Path());
    QCOMPARE(none.status, 1);
    QVERIFY(none.out.isEmpty());
}

void ImportToolTest::homeOptionNamesTheBaseDirectory()
{
    // The working directory holds bills but is no base directory, so even a dry run is refused.
    // The second run starts from the same place, and --home lets it through.
    const Run outside = Import({"--dry-run", Fixture("alipay_2019.csv")}, QStringLiteral(QINGHE_BILL_FIXTURES));
    QCOMPARE(outside.status, 1);
    QVERIFY(outside.err.contains(QStringLiteral("不是青禾账本的基本目录")));
    const Run run = Import({"--home", base_->Path(), Fixture("alipay_2019.csv")}, QStringLiteral(QINGHE_BILL_FIXTURES));
    QCOMPARE(run.status, 0);
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));
}

void ImportToolTest::waitsForAnotherProgramsLockLongerThanTheWindow()
{
    // Several programs writing at once queue for a file's lock; a tool outwaits the window's 2 s.
    LockHolder holder(base_->File(QStringLiteral("data/支出数据库.edb")));
    QVERIFY(holder.Holding());
    // Started by hand because Import would block until the tool ended, and the lock must be
    // released while the tool is still waiting.
    QProcess run;
    run.setWorkingDirectory(base_->Path());
    run.start(QStringLiteral(QINGHE_IMPORT_TOOL), {Fixture("alipay_2019.csv")});
    QVERIFY(run.waitForStarted());
    // Past the window's wait: a tool that gave up then has ended by now.
    QVERIFY2(!run.waitForFinished(3500), run.readAllStandardError().constData());
    QVERIFY(holder.Release());
    QVERIFY(run.waitForFinished(60000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));
}

QTEST_GUILESS_MAIN(ImportToolTest)
#include "test_import_tool.moc"
