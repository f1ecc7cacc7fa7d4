/*
 * Writes rows into the server's income table behind an open window and waits for the page's
 * subtotal and list to follow, then stops the server and checks that the cached figures stay on
 * view beside a status text. Each test begins with one record of 100 on the server and a new cache
 * folder, and opens the window itself, so that it can first prepare the server or the cache. The
 * tests share one cluster, which init() starts again if a test left it stopped.
 */
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "base/base_paths.h"
#include "screen/list_box.h"
#include "store/record_store.h"
#include "support/page_texts.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "sync/connected_window.h"

namespace {

const QString kFamily = QStringLiteral("chen_family");
const QString kAway = QStringLiteral("家庭服务器未连接：只能查看");
const QString kStatus = QStringLiteral("数据文件状态");

const LedgerPageTexts& Income() { return LedgerTexts(LedgerKind::Income); }

} // namespace

// The real window over the family server's cache, the server a cluster of the test's own and
// the other computer a connection that writes straight into it.
class ConnectedWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void anotherComputersAddShowsOnThePage();
    void anotherComputersModifyAndDeleteShowOnThePage();
    void anAddUnderWayKeepsWhatWasTypedWhileAnotherComputerAdds();
    void aRestoreIsNotOfferedWhileConnected();
    void serverAwayThenBack();
    void windowStartedWhileTheServerIsAway();

private:
    void Add(double amount, const QString& note);
    int ListRows() { return connected_.fixture->Find<ListBox>(Income().detailList)->RowCount(); }
    MainWindow& OpenWindow(bool start = true) { return connected_.Open(cluster_->Uri(kFamily), start); }

    std::unique_ptr<PgCluster> cluster_;
    std::unique_ptr<QTemporaryDir> cache_;
    // Declared last, so it is destroyed before the cache folder and the cluster it uses.
    ConnectedWindow connected_;
};

void ConnectedWindowTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY2(cluster_->CreateDatabase(kFamily), qPrintable(cluster_->Error()));
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), cluster_->Uri(kFamily)});
    QVERIFY2(init.status == 0, qPrintable(init.err));
}

void ConnectedWindowTest::init()
{
    // windowStartedWhileTheServerIsAway() ends with the cluster stopped, and the statements below
    // need it running.
    if (!cluster_->Ok())
        QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    QVERIFY(cluster_->Execute(kFamily, {QStringLiteral("DELETE FROM qinghe.\"收入数据库\"")}));
    // Replacing the folder deletes the former one, which is why cleanup() has to close the window
    // first.
    cache_ = std::make_unique<QTemporaryDir>();
    // Has to be set before a session is opened, or the cache would land in another test's folder
    // or the user's own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_->path()));
    Add(100, QStringLiteral("工资"));
}

void ConnectedWindowTest::cleanup() { connected_.Close(); }

void ConnectedWindowTest::Add(double amount, const QString& note)
{
    PgConnection connection(cluster_->Uri(kFamily));
    const Outcome<PgResult> added =
        connection.Exec(QStringLiteral("INSERT INTO qinghe.\"收入数据库\" (\"本次进帐\", \"进帐时间\", \"进帐人\", "
                                       "\"进帐项\", \"进帐备注\") VALUES ($1, '2026-12-01', '妈妈', '工资', $2)"),
                        {QString::number(amount), note});
    QVERIFY2(added, qPrintable(added.Reason()));
}

void ConnectedWindowTest::anotherComputersAddShowsOnThePage()
{
    OpenWindow();
    QCOMPARE(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("100"));
    QCOMPARE(connected_.fixture->Text(kStatus), QString());
    Add(49.75, QStringLiteral("红包"));
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("149.75"), 1000);
}

void ConnectedWindowTest::anotherComputersModifyAndDeleteShowOnThePage()
{
    OpenWindow();
    Add(49.75, QStringLiteral("红包"));
    // Waiting for the add to show keeps the next steps apart, so each subtotal proves one change:
    // 149.75, then 100 + 50 = 150, then 50 alone.
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("149.75"), 1000);
    QVERIFY(cluster_->Execute(
        kFamily, {QStringLiteral("UPDATE qinghe.\"收入数据库\" SET \"本次进帐\" = 50 WHERE \"进帐备注\" = '红包'")}));
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("150"), 1000);
    QVERIFY(
        cluster_->Execute(kFamily, {QStringLiteral("DELETE FROM qinghe.\"收入数据库\" WHERE \"进帐备注\" = '工资'")}));
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("50"), 1000);
    QCOMPARE(ListRows(), 1);
}

void ConnectedWindowTest::anAddUnderWayKeepsWhatWasTypedWhileAnotherComputerAdds()
{
    OpenWindow();
    // The first click starts the add; the second one, further down, saves it.
    connected_.fixture->Click(Income().addButton);
    connected_.fixture->Type(Income().amountBox, QStringLiteral("30"));
    Add(20, QStringLiteral("另一台"));
    // The cache takes the other computer's record while the add is under way.
    const QString income = connected_.session->Cache().DataFolder() + QStringLiteral("/收入数据库.edb");
    // Reads the cache file through a store of its own. A failed read gives -1, which is never the
    // awaited count, so the wait simply tries again.
    const auto cached = [&income] {
        RecordStore store;
        const Outcome<RecordTable> table = store.Snapshot(income);
        return table ? table->Count() : -1;
    };
    // Without this wait the typed amount could pass the check only because the other record had
    // not arrived yet.
    QTRY_COMPARE_WITH_TIMEOUT(cached(), qint64(2), 1000);
    QCOMPARE(connected_.fixture->Text(Income().amountBox), QStringLiteral("30"));
    connected_.fixture->Click(Income().addButton);
    QCOMPARE(connected_.fixture->Dialogs().Texts(), QStringList{QStringLiteral("添加成功！")});
    // 100 from init(), 20 from the other computer and 30 from this window.
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("150"), 1000);
    QCOMPARE(ListRows(), 3);
    QCOMPARE(connected_.fixture->Text(Income().amountBox), QStringLiteral("30"));
}

void ConnectedWindowTest::aRestoreIsNotOfferedWhileConnected()
{
    // A restore would put a backup's files in place of the server's; changes go to the server.
    OpenWindow();
    auto* restore = connected_.fixture->Window().findChild<QAction*>(QStringLiteral("恢复数据"));
    // The pointer is tested first, as findChild gives null when no action has that name.
    QVERIFY(restore && !restore->isEnabled());
}

void ConnectedWindowTest::serverAwayThenBack()
{
    OpenWindow();
    cluster_->Stop();
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(kStatus), kAway, 5000);
    QCOMPARE(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("100"));

    QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    // This goes in over its own connection, perhaps before the window has reconnected. The window
    // may then get no notice of it and has to catch up on its return.
    Add(20, QStringLiteral("回来以后"));
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(kStatus), QString(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("120"), 2000);
}

void ConnectedWindowTest::windowStartedWhileTheServerIsAway()
{
    // Fills the cache with the record of 100 while the server still runs; the window opened below
    // has nothing else to show.
    QVERIFY(OpenServerSession(cluster_->Uri(kFamily)));
    UseDataFolder(QString());
    cluster_->Stop();
    OpenWindow();
    // No wait: the window has to know this as soon as it is open.
    QCOMPARE(connected_.fixture->Text(kStatus), kAway);
    QCOMPARE(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("100"));
}

QTEST_MAIN(ConnectedWindowTest)
#include "test_connected_window.moc"
