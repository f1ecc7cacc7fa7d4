/*
 * Makes changes through the window's page, its undo and redo, or a bare store, and then compares
 * what the user is told, the rows on the server and the rows in the cache file. Rows are written
 * as "id:amount" on both sides, so a record that came back under another id would show as a
 * difference. A change that goes through must be in both places, and a refused one in neither.
 * Each test starts with one record of 100, whose id init() keeps in firstId_, and a new cache
 * folder; cleanup() closes the window.
 */
#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "base/base_paths.h"
#include "support/page_texts.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "sync/connected_window.h"
#include "sync/family_computer.h"

namespace {

const QString kFamily = QStringLiteral("zhou_family");
const QString kIncomeFile = QStringLiteral("收入数据库.edb");
const QString kAway = QStringLiteral("家庭服务器未连接：只能查看");
const QString kStatus = QStringLiteral("数据文件状态");
// Holds a quote, a colon and a space, so whatever passes it on has to quote it properly. The
// pgpass line in initTestCase() spells it out again with the colon escaped, so the two must change
// together.
const QString kKidPassword = QStringLiteral("kid's: secret");

const LedgerPageTexts& Income() { return LedgerTexts(LedgerKind::Income); }

// The income records of a cache folder's file as "row id:amount".
QStringList CacheRows(const QString& dataFolder)
{
    // Read from the file through a separate store, so this shows what was written there and not
    // what the window holds.
    RecordStore store;
    const Outcome<RecordTable> table = store.Snapshot(dataFolder + u'/' + kIncomeFile);
    if (!table)
        return {QStringLiteral("ERROR: ") + table.Reason()};
    QStringList rows;
    const int amount = table->ColumnOf(QStringLiteral("本次进帐"));
    for (qint64 index = 0; index < table->Count(); ++index)
        rows << QStringLiteral("%1:%2").arg(table->Image()->RowId(index)).arg(AsNumber(table->Value(index, amount)));
    return rows;
}

} // namespace

// The connected window's own changes: each goes to the family server as one version-checked
// transaction before its cache takes it, or nowhere.
class ConnectedWritesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void anAddHereIsOnTheServerAndShowsElsewhere();
    void aChangeOfARecordChangedElsewhereIsRefused_data();
    void aChangeOfARecordChangedElsewhereIsRefused();
    void aDeleteAndItsUndoPutTheRecordBackUnderItsId();
    void withTheServerStoppedAChangeWritesNothing();
    void aReadOnlyMembersAddIsRefused();

private:
    // Every income row of the server as "id:amount", in id order.
    QStringList ServerRows() const;
    // Tests check the server as postgres, even where the change under test was made by the kid.
    QString Uri(const QString& role = QStringLiteral("postgres")) const { return cluster_->Uri(kFamily, role); }
    // With start false the session takes no notices until its Start() is called, so the cache
    // stays as it was when opened.
    MainWindow& OpenWindow(bool start = true) { return connected_.Open(Uri(), start); }
    void AddOnPage(const QString& amount);
    // Looks the action up by its object name and gives null if there is none.
    QAction* Action(const QString& name) { return connected_.fixture->Window().findChild<QAction*>(name); }

    std::unique_ptr<PgCluster> cluster_;
    // Holds the pgpass file that PGPASSFILE points to, so it has to last as long as the tests do.
    QTemporaryDir files_;
    std::unique_ptr<QTemporaryDir> cache_;
    ConnectedWindow connected_;
    QString firstId_; // the server's id of the one record each test starts with
};

void ConnectedWritesTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY2(cluster_->CreateDatabase(kFamily), qPrintable(cluster_->Error()));
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), Uri()});
    QVERIFY2(init.status == 0, qPrintable(init.err));
    QFile password(files_.filePath(QStringLiteral("password")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write(kKidPassword.toUtf8() + '\n');
    // Closing writes out the buffered line before the tool reads the file.
    password.close();
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Comes after init, which has to set up the database before a member can be added to it.
    const ServerToolRun kid =
        RunServerTool({QStringLiteral("add-member"), Uri(), QStringLiteral("kid"), QStringLiteral("--password-file"),
                       password.fileName(), QStringLiteral("--read-only")});
    QVERIFY2(kid.status == 0, qPrintable(kid.err));
    // libpq finds the kid's password where it always looks, never in the connection string.
    QFile pgpass(files_.filePath(QStringLiteral("pgpass")));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    // The fields are host, port, database, user and password. For a Unix socket the host is the
    // socket's folder, and a colon inside a field needs a backslash, as it would otherwise end the
    // field.
    pgpass.write(QStringLiteral("%1:*:%2:kid:kid's\\: secret\n").arg(cluster_->SocketFolder(), kFamily).toUtf8());
    pgpass.close();
    // libpq ignores a password file that the group or others can read.
    QVERIFY(pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    qputenv("PGPASSFILE", QFile::encodeName(pgpass.fileName()));
}

void ConnectedWritesTest::init()
{
    // The test that stops the cluster also starts it again, but a failed check would end it before
    // that point.
    if (!cluster_->Ok())
        QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    QVERIFY(cluster_->Execute(kFamily, {QStringLiteral("DELETE FROM qinghe.\"收入数据库\""),
                                        QStringLiteral("INSERT INTO qinghe.\"收入数据库\" (\"本次进帐\", \"进帐时间\", "
                                                       "\"进帐人\", \"进帐项\") VALUES (100, '2026-12-01', '妈妈', "
                                                       "'工资')")}));
    // The table has one row now, so the joined list is just its id.
    firstId_ = ServerColumn(Uri(), QStringLiteral("SELECT id FROM qinghe.\"收入数据库\"")).join(u',');
    cache_ = std::make_unique<QTemporaryDir>();
    // Set before any window opens, so each test's cache is built anew from the server.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_->path()));
}

void ConnectedWritesTest::cleanup() { connected_.Close(); }

QStringList ConnectedWritesTest::ServerRows() const
{
    // The cast to float8 gives "100", without padding decimals, to match the cache's text.
    return ServerColumn(
        Uri(), QStringLiteral("SELECT id || ':' || \"本次进帐\"::float8 FROM qinghe.\"收入数据库\" ORDER BY id"));
}

void ConnectedWritesTest::AddOnPage(const QString& amount)
{
    // The first click starts the add and the second saves it with the typed amount.
    connected_.fixture->Click(Income().addButton);
    connected_.fixture->Type(Income().amountBox, amount);
    connected_.fixture->Click(Income().addButton);
}

void ConnectedWritesTest::anAddHereIsOnTheServerAndShowsElsewhere()
{
    // Told to listen, since it has to learn of the add from the server's notice.
    FamilyComputer other(Uri(), true);
    OpenWindow();
    // Made after the window is open, so that filling the cache at the start is not counted.
    QSignalSpy shown(connected_.session.get(), &ServerSession::cacheChanged);
    AddOnPage(QStringLiteral("30"));
    QCOMPARE(connected_.fixture->Dialogs().Texts(), QStringList{QStringLiteral("添加成功！")});
    const QStringList server = ServerRows();
    QCOMPARE(server.size(), 2);
    QCOMPARE(server.front(), firstId_ + QStringLiteral(":100"));
    // The new id is the server's choice, so only the amount is checked here.
    QVERIFY2(server.back().endsWith(QStringLiteral(":30")), qPrintable(server.join(u' ')));
    // The cache holds the record under the id the server gave it.
    QCOMPARE(CacheRows(connected_.session->Cache().DataFolder()), server);
    // 100 + 30, with no wait: the window shows its own add at once.
    QCOMPARE(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("130"));
    QTRY_COMPARE_WITH_TIMEOUT(CacheRows(other.session.Cache().DataFolder()), server, 1000);
    // The catch-up of this window's own add finds the cache as the server has it.
    const qint64 last =
        ServerColumn(Uri(), QStringLiteral("SELECT max(seq) FROM qinghe.change_log")).join(u',').toLongLong();
    // Waits until the session has read the log up to the add's own entry. Only then does a count
    // of zero below mean that the catch-up found nothing to change, and not that it had yet to
    // run.
    QTRY_COMPARE_WITH_TIMEOUT(connected_.session->Cache().State().lastSeen, last, 1000);
    QCOMPARE(shown.count(), 0);
}

void ConnectedWritesTest::aChangeOfARecordChangedElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("dialogs");
    // The modify row lists its question as well as the failure; the delete row lists just the
    // closing text.
    QTest::newRow("modify") << Income().modifyButton << QStringList{"是否更新数据？", "修改失败！"};
    QTest::newRow("delete") << Income().deleteButton << QStringList{"删除失败！"};
}

void ConnectedWritesTest::aChangeOfARecordChangedElsewhereIsRefused()
{
    QFETCH(QString, button);
    QFETCH(QStringList, dialogs);
    // This window has not caught up yet, so only the server's version check can refuse.
    OpenWindow(false);
    // Made while the server still has 100, so both computers start from the same state of the
    // record.
    FamilyComputer other(Uri(), false);
    QVERIFY(other.store.Open(other.Path(kIncomeFile)));
    // Makes the first record the current one, which Write then overwrites.
    other.store.First();
    FieldValues changed{200.0, QDate(2026, 12, 1), QStringLiteral("妈妈"), QStringLiteral("工资"), QString()};
    const Outcome<ChangeSet> written = other.store.Write(changed);
    QVERIFY2(written, qPrintable(written.Reason()));
    other.store.CloseAll();

    connected_.fixture->SelectRow(Income().detailList, 0);
    connected_.fixture->Type(Income().amountBox, QStringLiteral("300"));
    // Set before the click, which is what raises the question.
    connected_.fixture->Dialogs().AnswerYes();
    connected_.fixture->Click(button);
    // Compares only the last texts: with two shown and one expected, mid(1) leaves the second.
    QCOMPARE(connected_.fixture->Dialogs().Texts().mid(connected_.fixture->Dialogs().Texts().size() - dialogs.size()),
             dialogs);
    // The other computer's 200 stands; the 300 typed here went nowhere.
    QCOMPARE(ServerRows(), QStringList{firstId_ + QStringLiteral(":200")});
    // The refusal leaves the cache at its old 100; only the catch-up begun by Start() below brings
    // the 200.
    QCOMPARE(CacheRows(connected_.session->Cache().DataFolder()), QStringList{firstId_ + QStringLiteral(":100")});
    connected_.session->Start();
    QTRY_COMPARE_WITH_TIMEOUT(CacheRows(connected_.session->Cache().DataFolder()),
                              QStringList{firstId_ + QStringLiteral(":200")}, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(Income().subtotalLabel), QStringLiteral("200"), 1000);
}

void ConnectedWritesTest::aDeleteAndItsUndoPutTheRecordBackUnderItsId()
{
    OpenWindow();
    connected_.fixture->SelectRow(Income().detailList, 0);
    connected_.fixture->Dialogs().AnswerYes();
    connected_.fixture->Click(Income().deleteButton);
    // Only the last text is compared, as a question may come before it.
    QCOMPARE(connected_.fixture->Dialogs().Texts().last(), QStringLiteral("删除成功！"));
    QCOMPARE(ServerRows(), QStringList());
    QCOMPARE(CacheRows(connected_.session->Cache().DataFolder()), QStringList());

    Action(QStringLiteral("撤销"))->trigger();
    QCOMPARE(connected_.fixture->Window().StatusText(), QStringLiteral("已撤销：删除 本次进帐:100"));
    // The undo has to restore the old id, not insert a new record with the same values.
    QCOMPARE(ServerRows(), QStringList{firstId_ + QStringLiteral(":100")});
    QCOMPARE(CacheRows(connected_.session->Cache().DataFolder()), QStringList{firstId_ + QStringLiteral(":100")});
    // The record put back has the version the server gave it there, so it can go again.
    Action(QStringLiteral("重做"))->trigger();
    QCOMPARE(connected_.fixture->Window().StatusText(), QStringLiteral("已重做：删除 本次进帐:100"));
    QCOMPARE(ServerRows(), QStringList());
    QCOMPARE(CacheRows(connected_.session->Cache().DataFolder()), QStringList());
}

void ConnectedWritesTest::withTheServerStoppedAChangeWritesNothing()
{
    OpenWindow();
    cluster_->Stop();
    // The window has to have noticed the loss before the add, so that the add is tried in the
    // disconnected state.
    QTRY_COMPARE_WITH_TIMEOUT(connected_.fixture->Text(kStatus), kAway, 5000);
    AddOnPage(QStringLiteral("30"));
    QCOMPARE(connected_.fixture->Dialogs().Texts(), QStringList{QStringLiteral("添加失败！")});
    ChangeSet set;
    set.File(connected_.session->Cache().DataFolder() + u'/' + kIncomeFile)
        .inserts.push_back({0, {5.0, QDate(2026, 12, 2), QStringLiteral("爸爸"), QStringLiteral("工资"), QString()}});
    // Goes through the window's own store, since the dialog says only that the add failed and the
    // reason is wanted here.
    const Outcome<ChangeSet> applied = connected_.fixture->Store().Apply(set);
    QVERIFY(!applied);
    QCOMPARE(applied.Reason(), QStringLiteral("无法连接家庭服务器，没有写入任何数据。"));
    QCOMPARE(CacheRows(connected_.session->Cache().DataFolder()), QStringList{firstId_ + QStringLiteral(":100")});
    // ServerRows() needs a running server. The rows then show that neither the 30 nor the 5 was
    // written.
    QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    QCOMPARE(ServerRows(), QStringList{firstId_ + QStringLiteral(":100")});
}

void ConnectedWritesTest::aReadOnlyMembersAddIsRefused()
{
    // Reading is still allowed: the cache is filled under the kid's account, and only the Append
    // below is refused.
    FamilyComputer kid(Uri(QStringLiteral("kid")), true);
    QVERIFY(kid.store.Open(kid.Path(kIncomeFile)));
    const Outcome<ChangeSet> added =
        kid.store.Append({8.0, QDate(2026, 12, 3), QStringLiteral("乖乖"), QStringLiteral("工资"), QString()});
    QVERIFY(!added);
    QCOMPARE(added.Reason(), QStringLiteral("这个家庭服务器账号只能查看，不能修改，没有写入任何数据。"));
    QCOMPARE(ServerRows(), QStringList{firstId_ + QStringLiteral(":100")});
    QCOMPARE(CacheRows(kid.session.Cache().DataFolder()), QStringList{firstId_ + QStringLiteral(":100")});
}

QTEST_MAIN(ConnectedWritesTest)
#include "test_connected_writes.moc"
