#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <memory>

#include "base/base_paths.h"
#include "server/push_pull.h"
#include "server/server_connect.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "support/temp_base.h"
#include "sync/cache_place.h"
#include "sync/cache_state.h"
#include "sync/server_cache.h"
#include "sync/server_session.h"

namespace {

const QString kFamily = QStringLiteral("zhang_family");
const QString kOther = QStringLiteral("li_family");
const QString kIncome = QStringLiteral("qinghe.\"收入数据库\"");

// An income row as another computer adds it: straight into the server's table.
const QString kAdd = QStringLiteral("INSERT INTO qinghe.\"收入数据库\" (\"本次进帐\", \"进帐时间\", \"进帐人\", "
                                    "\"进帐项\", \"进帐备注\") VALUES ($1, $2, '妈妈', '工资', $3) RETURNING id");

// What a cache's income file holds, as the window would read it: "id amount date note" lines.
QStringList IncomeLines(const QString& cacheFolder)
{
    RecordStore store;
    const Layout layout = LedgerLayout(LedgerKind::Income);
    Outcome<RecordTable> table =
        store.Snapshot(CacheDataFolder(cacheFolder) + QStringLiteral("/收入数据库.edb"), layout);
    if (!table)
        return {QStringLiteral("refused: ") + table.Reason()};
    QStringList lines;
    for (qint64 i = 0; i < table->Count(); ++i)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(table->Image()->RowId(i))
                     .arg(AsNumber(table->Value(i, 0)))
                     .arg(AsDate(table->Value(i, 1)).toString(Qt::ISODate), AsText(table->Value(i, 4)));
    return lines;
}

// Runs one statement on an SQLite file of the cache, as another program could.
bool SqliteExecute(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// The server's income rows as "id version amount date note" lines, in id order.
QStringList ServerIncome(const QString& uri)
{
    return ServerColumn(uri,
                        QStringLiteral("SELECT concat_ws(' ', id, version, trim_scale(\"本次进帐\"), \"进帐时间\", "
                                       "\"进帐备注\") FROM qinghe.\"收入数据库\" ORDER BY id"));
}

// The cache's income rows in the same form: the record file's values with the sidecar's
// versions, both read back from the disk.
QStringList CachedIncome(const QString& cacheFolder)
{
    const Outcome<CacheState> state = ReadCacheState(CacheStatePath(cacheFolder));
    if (!state)
        return {QStringLiteral("refused: ") + state.Reason()};
    const CacheState::Versions& versions = state->tables.at(QStringLiteral("收入数据库"));
    QStringList lines;
    for (const QString& line : IncomeLines(cacheFolder)) {
        const QString id = line.section(u' ', 0, 0);
        const auto version = versions.find(id.toLongLong());
        lines << id + u' ' + (version == versions.end() ? QStringLiteral("none") : QString::number(version->second)) +
                     u' ' + line.section(u' ', 1);
    }
    return lines;
}

} // namespace

class ServerCacheTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstConnectReadsTheServer();
    void anotherComputersChangesShowWithinASecond();
    void cacheAfterManySingleChangesIsTheServers();
    void serverStoppedAndStartedAgain();
    void startedWhileTheServerIsAway();
    void unusableCacheIsReadAfresh_data();
    void unusableCacheIsReadAfresh();
    void cacheOfAnotherDatabaseIsReadAfresh();
    void cacheBehindTheTrimmedLogIsReadAfresh();
    void readingCutShortLeavesTheCacheAsItWas();
    void aPushReachesAComputerConnectedBefore();
    void rowCommittedBelowTheLastNumberReadComesIn_data();
    void rowCommittedBelowTheLastNumberReadComesIn();

private:
    QString Add(double amount, const QString& date, const QString& note, const QString& database = kFamily);
    QString Uri(const QString& database = kFamily) const { return cluster_->Uri(database); }

    std::unique_ptr<PgCluster> cluster_;
    std::unique_ptr<QTemporaryDir> caches_;
};

void ServerCacheTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    for (const QString& database : {kFamily, kOther}) {
        QVERIFY2(cluster_->CreateDatabase(database), qPrintable(cluster_->Error()));
        const ServerToolRun init = RunServerTool({QStringLiteral("init"), Uri(database)});
        QVERIFY2(init.status == 0, qPrintable(init.err));
    }
}

void ServerCacheTest::init()
{
    if (!cluster_->Ok())
        QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    QVERIFY(cluster_->Execute(kFamily, {QStringLiteral("DELETE FROM qinghe.\"收入数据库\""),
                                        QStringLiteral("DELETE FROM qinghe.\"支出数据库\"")}));
    caches_ = std::make_unique<QTemporaryDir>();
}

QString ServerCacheTest::Add(double amount, const QString& date, const QString& note, const QString& database)
{
    PgConnection connection(Uri(database));
    const Outcome<PgResult> added = connection.Exec(kAdd, {QString::number(amount), date, note});
    return added ? added->Text(0, 0) : QStringLiteral("ERROR: ") + added.Reason();
}

void ServerCacheTest::firstConnectReadsTheServer()
{
    const QString first = Add(3000, QStringLiteral("2026-12-05"), QStringLiteral("十二月"));
    const QString second = Add(0.1234, QStringLiteral("2024-02-29"), QStringLiteral("他说\"好\"\n第二行"));
    ServerSession session(Uri(), caches_->filePath(QStringLiteral("a")));
    const Outcome<> prepared = session.Prepare();
    QVERIFY2(prepared, qPrintable(prepared.Reason()));
    QCOMPARE(IncomeLines(caches_->filePath(QStringLiteral("a"))),
             QStringList({first + QStringLiteral(" 3000 2026-12-05 十二月"),
                          second + QStringLiteral(" 0.1234 2024-02-29 他说\"好\"\n第二行")}));
    // The family's records are readable by this user only.
    QCOMPARE(QFile::permissions(caches_->filePath(QStringLiteral("a"))),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser | QFileDevice::ExeUser);
}

void ServerCacheTest::anotherComputersChangesShowWithinASecond()
{
    const QString a = caches_->filePath(QStringLiteral("a"));
    const QString b = caches_->filePath(QStringLiteral("b"));
    ServerSession first(Uri(), a);
    ServerSession second(Uri(), b);
    QVERIFY(first.Prepare());
    QVERIFY(second.Prepare());
    first.Start();
    second.Start();
    QVERIFY(first.Connected() && second.Connected());

    const QString id = Add(88.5, QStringLiteral("2026-12-30"), QStringLiteral("红包"));
    const QStringList added{id + QStringLiteral(" 88.5 2026-12-30 红包")};
    QTRY_COMPARE_WITH_TIMEOUT(IncomeLines(a), added, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(IncomeLines(b), added, 1000);

    QVERIFY(cluster_->Execute(
        kFamily, {QStringLiteral("UPDATE %1 SET \"进帐备注\" = '压岁钱' WHERE id = %2").arg(kIncome, id)}));
    QTRY_COMPARE_WITH_TIMEOUT(IncomeLines(b), QStringList{id + QStringLiteral(" 88.5 2026-12-30 压岁钱")}, 1000);

    QVERIFY(cluster_->Execute(kFamily, {QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(kIncome, id)}));
    QTRY_COMPARE_WITH_TIMEOUT(IncomeLines(b), QStringList(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(IncomeLines(a), QStringList(), 1000);
}

void ServerCacheTest::cacheAfterManySingleChangesIsTheServers()
{
    const QString folder = caches_->filePath(QStringLiteral("b"));
    const QString kept = Add(1, QStringLiteral("2026-01-01"), QStringLiteral("一"));
    ServerSession session(Uri(), folder);
    QVERIFY(session.Prepare());
    session.Start();
    QVERIFY(session.Connected());
    QCOMPARE(CachedIncome(folder), ServerIncome(Uri()));
    // Each change on its own, and the cache read back after each: adds, a modify of a row the
    // cache had from the start and of one it took later, deletes of both kinds.
    QStringList ids{kept};
    for (int add = 2; add <= 6; ++add) {
        ids << Add(add, QStringLiteral("2026-02-0%1").arg(add), QStringLiteral("第%1笔").arg(add));
        QTRY_COMPARE_WITH_TIMEOUT(CachedIncome(folder), ServerIncome(Uri()), 5000);
    }
    const QStringList changes{QStringLiteral("UPDATE %1 SET \"进帐备注\" = '改过' WHERE id = %2").arg(kIncome, kept),
                              QStringLiteral("UPDATE %1 SET \"本次进帐\" = 30.25 WHERE id = %2").arg(kIncome, ids[3]),
                              QStringLiteral("UPDATE %1 SET \"进帐备注\" = '又改' WHERE id = %2").arg(kIncome, ids[3]),
                              QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(kIncome, ids[5]),
                              QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(kIncome, kept)};
    for (const QString& change : changes) {
        QVERIFY(cluster_->Execute(kFamily, {change}));
        QTRY_COMPARE_WITH_TIMEOUT(CachedIncome(folder), ServerIncome(Uri()), 5000);
    }
    QCOMPARE(CachedIncome(folder).size(), 4);
    // The sidecar agrees with the files, as a later start finds them.
    ServerCache reopened(folder);
    const Outcome<> loaded = reopened.Load();
    QVERIFY2(loaded, qPrintable(loaded.Reason()));
    QCOMPARE(reopened.State().lastSeen,
             ServerColumn(Uri(), QStringLiteral("SELECT max(seq) FROM qinghe.change_log")).value(0).toLongLong());
}

void ServerCacheTest::serverStoppedAndStartedAgain()
{
    const QString b = caches_->filePath(QStringLiteral("b"));
    const QString kept = Add(10, QStringLiteral("2026-11-01"), QStringLiteral("之前"));
    ServerSession session(Uri(), b);
    QVERIFY(session.Prepare());
    session.Start();
    QSignalSpy changes(&session, &ServerSession::connectedChanged);

    cluster_->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!session.Connected(), 5000);
    QCOMPARE(changes.takeFirst().at(0).toBool(), false);
    // The cache stays as it was while the server is away.
    QCOMPARE(IncomeLines(b), QStringList{kept + QStringLiteral(" 10 2026-11-01 之前")});

    QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    const QString added = Add(20, QStringLiteral("2026-12-01"), QStringLiteral("之后"));
    QTRY_VERIFY_WITH_TIMEOUT(session.Connected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        IncomeLines(b),
        QStringList({kept + QStringLiteral(" 10 2026-11-01 之前"), added + QStringLiteral(" 20 2026-12-01 之后")}),
        2000);
}

void ServerCacheTest::startedWhileTheServerIsAway()
{
    const QString b = caches_->filePath(QStringLiteral("b"));
    const QString kept = Add(10, QStringLiteral("2026-11-01"), QStringLiteral("缓存里"));
    {
        ServerSession session(Uri(), b);
        QVERIFY(session.Prepare());
    }
    cluster_->Stop();
    ServerSession session(Uri(), b);
    const Outcome<> prepared = session.Prepare();
    QVERIFY2(prepared, qPrintable(prepared.Reason()));
    QSignalSpy changes(&session, &ServerSession::connectedChanged);
    session.Start();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
    QCOMPARE(IncomeLines(b), QStringList{kept + QStringLiteral(" 10 2026-11-01 缓存里")});

    // Without a cache there is nothing to show.
    ServerSession fresh(Uri(), caches_->filePath(QStringLiteral("new")));
    QVERIFY(!fresh.Prepare());
    QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
}

void ServerCacheTest::unusableCacheIsReadAfresh_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    // A record file cut short, one replaced by a record file of other fields (the expense
    // ledger's), a sidecar that is no sidecar of ours, and one whose versions name rows the
    // file does not hold.
    QTest::newRow("damaged record file") << QStringLiteral("data/收入数据库.edb")
                                         << QByteArray("SQLite format 3\0junk", 20);
    QTest::newRow("record file of other fields") << QStringLiteral("data/收入数据库.edb") << QByteArray("expenses");
    QTest::newRow("damaged sidecar") << QStringLiteral("server-state.db") << QByteArray("{\"form\": ");
    QTest::newRow("sidecar cut short") << QStringLiteral("server-state.db") << QByteArray("cut");
    QTest::newRow("sidecar of other rows") << QStringLiteral("server-state.db") << QByteArray("replace-ids");
    // Another program changed a record's note in the closed cache, its row ids all as they were.
    QTest::newRow("record changed by another program")
        << QStringLiteral("data/收入数据库.edb") << QByteArray("UPDATE 记录 SET 进帐备注 = '假的'");
    // The same change written into the file's bytes, past SQLite: its change counter stays.
    QTest::newRow("record file written past SQLite") << QStringLiteral("data/收入数据库.edb") << QByteArray("bytes");
}

void ServerCacheTest::unusableCacheIsReadAfresh()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    const QString folder = caches_->filePath(QStringLiteral("b"));
    const QString id = Add(42, QStringLiteral("2026-10-10"), QStringLiteral("真的"));
    // An expense row under the income row's id: the expense file has the same row ids.
    QVERIFY(cluster_->Execute(kFamily, {QStringLiteral("INSERT INTO qinghe.\"支出数据库\" (id, \"本次支出\") "
                                                       "OVERRIDING SYSTEM VALUE VALUES (%1, 1)")
                                            .arg(id)}));
    {
        ServerSession session(Uri(), folder);
        QVERIFY(session.Prepare());
    }
    QFile target(folder + u'/' + file);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QByteArray written = content;
    if (content == "expenses") {
        QFile expenses(folder + QStringLiteral("/data/支出数据库.edb"));
        QVERIFY(expenses.open(QIODevice::ReadOnly));
        written = expenses.readAll();
    }
    if (content == "cut")
        written = target.readAll().left(target.size() / 2);
    if (content == "bytes")
        written = target.readAll().replace(QStringLiteral("真的").toUtf8(), QStringLiteral("假的").toUtf8());
    target.close();
    if (content == "replace-ids") {
        QVERIFY(SqliteExecute(CacheStatePath(folder),
                              QStringLiteral("UPDATE versions SET id = id + 1000 WHERE id = %1").arg(id)));
    } else if (content.startsWith("UPDATE")) {
        QVERIFY(SqliteExecute(folder + u'/' + file, QString::fromUtf8(content)));
    } else {
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(written);
        target.close();
    }

    ServerSession session(Uri(), folder);
    QVERIFY(!session.Cache().Load());
    QVERIFY(session.Prepare());
    QCOMPARE(IncomeLines(folder), QStringList{id + QStringLiteral(" 42 2026-10-10 真的")});
}

void ServerCacheTest::cacheOfAnotherDatabaseIsReadAfresh()
{
    const QString folder = caches_->filePath(QStringLiteral("b"));
    // Both logs end at the same number, so that only the database tells the caches apart.
    const auto lastSeq = [this](const QString& database) {
        return ServerColumn(Uri(database), QStringLiteral("SELECT coalesce(max(seq), 0) FROM qinghe.change_log"))
            .value(0)
            .toLongLong();
    };
    Add(1, QStringLiteral("2026-01-01"), QStringLiteral("别人家的"), kOther);
    while (lastSeq(kOther) < lastSeq(kFamily))
        Add(1, QStringLiteral("2026-01-01"), QStringLiteral("别人家的"), kOther);
    while (lastSeq(kFamily) < lastSeq(kOther))
        QVERIFY(cluster_->Execute(kFamily,
                                  {QStringLiteral("INSERT INTO qinghe.\"支出数据库\" (\"本次支出\") VALUES (1)")}));
    {
        ServerSession other(Uri(kOther), folder);
        QVERIFY(other.Prepare());
    }
    const QString id = Add(2, QStringLiteral("2026-01-02"), QStringLiteral("自己家的"));
    ServerSession session(Uri(), folder);
    QVERIFY(session.Prepare());
    session.Start();
    QCOMPARE(IncomeLines(folder), QStringList{id + QStringLiteral(" 2 2026-01-02 自己家的")});
}

void ServerCacheTest::cacheBehindTheTrimmedLogIsReadAfresh()
{
    const QString folder = caches_->filePath(QStringLiteral("b"));
    const QString gone = Add(5, QStringLiteral("2026-03-01"), QStringLiteral("后来删了"));
    {
        ServerSession session(Uri(), folder);
        QVERIFY(session.Prepare());
    }
    // While this computer is off, the row is deleted, another added, and the log trimmed to the
    // add alone: the delete is no longer in it.
    QVERIFY(cluster_->Execute(kFamily, {QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(kIncome, gone)}));
    const QString added = Add(6, QStringLiteral("2026-03-02"), QStringLiteral("新的"));
    QVERIFY(cluster_->Execute(
        kFamily,
        {QStringLiteral("DELETE FROM qinghe.change_log WHERE seq < (SELECT max(seq) FROM qinghe.change_log)")}));
    ServerSession session(Uri(), folder);
    QVERIFY(session.Prepare());
    QCOMPARE(IncomeLines(folder), QStringList{gone + QStringLiteral(" 5 2026-03-01 后来删了")});
    session.Start();
    QCOMPARE(IncomeLines(folder), QStringList{added + QStringLiteral(" 6 2026-03-02 新的")});
}

void ServerCacheTest::readingCutShortLeavesTheCacheAsItWas()
{
    const QString folder = caches_->filePath(QStringLiteral("b"));
    Add(7, QStringLiteral("2026-05-01"), QStringLiteral("之前的"));
    {
        ServerSession session(Uri(), folder);
        QVERIFY(session.Prepare());
    }
    const QStringList before = CachedIncome(folder);
    QCOMPARE(before.size(), 1);
    // The server then holds another income row and an expense no data file can hold: reading
    // afresh takes the whole income ledger and fails on the expense ledger.
    Add(8, QStringLiteral("2026-05-02"), QStringLiteral("之后的"));
    QVERIFY(cluster_->Execute(kFamily,
                              {QStringLiteral("INSERT INTO qinghe.\"支出数据库\" (\"本次支出\") VALUES ('NaN')")}));
    Outcome<std::unique_ptr<PgConnection>> connection = ConnectToFamily(Uri());
    QVERIFY2(connection, qPrintable(connection.Reason()));
    ServerCache cache(folder);
    const Outcome<> read = cache.ReadAfresh(**connection);
    QVERIFY(!read);
    QVERIFY2(read.Reason().contains(QStringLiteral("支出数据库")), qPrintable(read.Reason()));
    // Every file and the sidecar as they were, and nothing left of the new ones.
    QCOMPARE(CachedIncome(folder), before);
    const Outcome<> loaded = cache.Load();
    QVERIFY2(loaded, qPrintable(loaded.Reason()));
    QCOMPARE(QDir(folder + QStringLiteral("/fresh")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void ServerCacheTest::aPushReachesAComputerConnectedBefore()
{
    // A computer connected to the family's server while it was empty, then another pushes its
    // base directory: the first catches up with every pushed row.
    const QString family = QStringLiteral("zhao_family");
    QVERIFY(cluster_->CreateDatabase(family));
    QCOMPARE(RunServerTool({QStringLiteral("init"), Uri(family)}).status, 0);
    const QString folder = caches_->filePath(QStringLiteral("before-push"));
    ServerSession session(Uri(family), folder);
    QVERIFY(session.Prepare());
    session.Start();
    QVERIFY(session.Connected());
    QCOMPARE(CachedIncome(folder), QStringList());

    TempBaseDirectory base;
    QVERIFY(base.valid());
    for (const LedgerKind kind : kLedgerKinds) {
        const QString path = DataPath(FilesOf(kind).ledgerFile, base.Path());
        EmptyFile(path, LedgerLayout(kind));
        RecordStore store;
        QVERIFY(store.Open(path, LedgerLayout(kind)));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(store.Append({100.25 * i, QDate(2026, 6, i), QStringLiteral("爸爸"), QStringLiteral("工资"),
                                  QStringLiteral("第%1笔").arg(i)}));
    }
    for (const LedgerKind kind : kLedgerKinds)
        EmptyFile(DataPath(FilesOf(kind).categoryFile, base.Path()), CategoryLayout(kind));
    const Outcome<QString> pushed = PushBaseDirectory(Uri(family), base.Path());
    QVERIFY2(pushed, qPrintable(pushed.Reason()));

    const QStringList server = ServerIncome(Uri(family));
    QCOMPARE(server.size(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(CachedIncome(folder), server, 5000);
    QCOMPARE(IncomeLines(folder).value(2).section(u' ', 1), QStringLiteral("300.75 2026-06-03 第3笔"));
}

void ServerCacheTest::rowCommittedBelowTheLastNumberReadComesIn_data()
{
    QTest::addColumn<bool>("commits");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("committed") << true << false;
    QTest::newRow("committed while the program was off") << true << true;
    QTest::newRow("rolled back") << false << false;
}

// Two computers write at once: the later one to take a transaction id takes the lower log
// number and commits after the other, once this computer has read the log up to the higher
// number. Its row comes in all the same, and a number rolled back holds the cache back only
// until its writer has ended.
void ServerCacheTest::rowCommittedBelowTheLastNumberReadComesIn()
{
    QFETCH(bool, commits);
    QFETCH(bool, restarts);
    const QString folder = caches_->filePath(QStringLiteral("c"));
    // A log that reaches the cache's number, so that the catch-ups below read on from it.
    const QString before =
        Add(0.5, QStringLiteral("2026-04-30"), QStringLiteral("之前")) + QStringLiteral(" 0.5 2026-04-30 之前");
    PgConnection reader(Uri());
    auto cache = std::make_unique<ServerCache>(folder);
    QVERIFY(cache->ReadAfresh(reader));

    PgConnection early(Uri());
    PgConnection late(Uri());
    QVERIFY(early.Run({QStringLiteral("BEGIN"), QStringLiteral("SELECT pg_current_xact_id()")}));
    QVERIFY(late.Run({QStringLiteral("BEGIN")}));
    const Outcome<PgResult> lower =
        late.Exec(kAdd, {QStringLiteral("1"), QStringLiteral("2026-05-01"), QStringLiteral("晚")});
    const Outcome<PgResult> higher =
        early.Exec(kAdd, {QStringLiteral("2"), QStringLiteral("2026-05-02"), QStringLiteral("早")});
    QVERIFY2(lower && higher, qPrintable(lower.Reason() + higher.Reason()));
    QVERIFY(early.Run({QStringLiteral("COMMIT")}));
    const QString earlyRow = higher->Text(0, 0) + QStringLiteral(" 2 2026-05-02 早");
    const Outcome<ServerCache::CaughtUp> first = cache->CatchUp(reader);
    QVERIFY2(first, qPrintable(first.Reason()));
    QCOMPARE(IncomeLines(folder), (QStringList{before, earlyRow}));

    QVERIFY(late.Run({commits ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")}));
    if (restarts) {
        cache = std::make_unique<ServerCache>(folder);
        QVERIFY(cache->Load());
    }
    for (int read = 0; read < 2; ++read) {
        const Outcome<ServerCache::CaughtUp> again = cache->CatchUp(reader);
        QVERIFY2(again, qPrintable(again.Reason()));
    }
    const QStringList rows = commits
                                 ? QStringList{before, lower->Text(0, 0) + QStringLiteral(" 1 2026-05-01 晚"), earlyRow}
                                 : QStringList{before, earlyRow};
    QCOMPARE(IncomeLines(folder), rows);
    QCOMPARE(CachedIncome(folder), ServerIncome(Uri()));
    // Once the writers have ended, a later start reads the log from its end.
    QCOMPARE(ReadCacheState(CacheStatePath(folder))->lastSeen,
             ServerColumn(Uri(), QStringLiteral("SELECT max(seq) FROM qinghe.change_log")).value(0).toLongLong());
}

QTEST_GUILESS_MAIN(ServerCacheTest)
#include "test_server_cache.moc"
