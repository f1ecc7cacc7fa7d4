/*
 * Holds a cache file locked from a separate sqlite3 process, sends one change through a computer's
 * store, and checks that the server has it while the file still has the old row. Once the reader
 * stops, the file must come to match the server with no further call from the test. One cluster
 * and database serve all the data rows; before each, the income table is emptied and given a
 * single record, and each makes its own computer with its own cache folder.
 */
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "sync/family_computer.h"
#include "sync/server_change_route.h"

namespace {

const QString kFamily = QStringLiteral("sun_family");
const QString kIncomeFile = QStringLiteral("收入数据库.edb");

// A table's rows in a cache file as "row id:amount".
QStringList CacheRows(const QString& path)
{
    // A store made for this call reads the file itself, not rows another store may hold in memory.
    RecordStore store;
    const Outcome<RecordTable> table = store.Snapshot(path);
    // A failed read comes back as an ERROR row, so the comparison fails and shows the reason.
    if (!table)
        return {QStringLiteral("ERROR: ") + table.Reason()};
    QStringList rows;
    const int column = table->ColumnOf(QStringLiteral("本次进帐"));
    for (qint64 index = 0; index < table->Count(); ++index)
        rows << QStringLiteral("%1:%2").arg(table->Image()->RowId(index)).arg(AsNumber(table->Value(index, column)));
    return rows;
}

// Another program reading the file: while its read lasts, nothing commits to it.
class Reader final {
public:
    explicit Reader(const QString& path)
    {
        process_.start(QStringLiteral("sqlite3"), {path});
        // BEGIN alone takes no lock in SQLite; the SELECT does, and with no COMMIT sent it is kept
        // until the process ends.
        process_.write("BEGIN; SELECT 'held' FROM sqlite_master LIMIT 1;\n");
        // The answer shows that the SELECT has run, so the lock is in place before the test sends
        // its change.
        while (!process_.readAllStandardOutput().contains("held"))
            if (!process_.waitForReadyRead(30000))
                QTest::qFail("the reader took no lock", __FILE__, __LINE__);
    }
    ~Reader() { Stop(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    void Stop()
    {
        // Lets the destructor call this again after the test has stopped the reader itself.
        if (process_.state() == QProcess::NotRunning)
            return;
        // End of input makes sqlite3 quit, which ends its open transaction and frees the file.
        process_.closeWriteChannel();
        process_.waitForFinished(30000);
    }

private:
    QProcess process_;
};

} // namespace

// The server took a change the cache's file could not (another program held it): the change
// is told as made, the window is told the cache is behind, and the cache catches up by itself
// once the file is free, to what the server holds.
class CacheMissedTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void aChangeTheCacheCouldNotTakeStandsAndTheCacheCatchesUp_data();
    void aChangeTheCacheCouldNotTakeStandsAndTheCacheCatchesUp();

private:
    QString Uri() const { return cluster_->Uri(kFamily); }
    QStringList ServerRows() const
    {
        // The cast prints 100 as "100", the form CacheRows gives, so both lists compare as text.
        return ServerColumn(
            Uri(), QStringLiteral("SELECT id || ':' || \"本次进帐\"::float8 FROM qinghe.\"收入数据库\" ORDER BY id"));
    }

    std::unique_ptr<PgCluster> cluster_;
};

void CacheMissedTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY2(cluster_->CreateDatabase(kFamily), qPrintable(cluster_->Error()));
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), Uri()});
    QVERIFY2(init.status == 0, qPrintable(init.err));
}

void CacheMissedTest::init()
{
    QVERIFY(cluster_->Execute(kFamily, {QStringLiteral("DELETE FROM qinghe.\"收入数据库\""),
                                        QStringLiteral("INSERT INTO qinghe.\"收入数据库\" (\"本次进帐\", \"进帐时间\", "
                                                       "\"进帐人\", \"进帐项\") VALUES (100, '2026-12-01', '妈妈', "
                                                       "'工资')")}));
}

void CacheMissedTest::aChangeTheCacheCouldNotTakeStandsAndTheCacheCatchesUp_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("amounts"); // on the server afterwards
    QTest::newRow("add") << "add" << QStringList{"100", "250"};
    QTest::newRow("modify") << "modify" << QStringList{"120"};
    QTest::newRow("delete") << "delete" << QStringList{};
}

void CacheMissedTest::aChangeTheCacheCouldNotTakeStandsAndTheCacheCatchesUp()
{
    QFETCH(QString, change);
    QFETCH(QStringList, amounts);
    FamilyComputer mama(Uri());
    QSignalSpy behind(&mama.session, &ServerSession::cacheBehind);
    const QString path = mama.Path(kIncomeFile);
    const Outcome<RecordTable> shown = mama.store.Snapshot(path);
    QVERIFY2(shown, qPrintable(shown.Reason()));
    QCOMPARE(shown->Count(), qint64(1));
    const qint64 rowId = shown->Image()->RowId(0);
    FieldValues seen;
    for (int column = 0; column < shown->FileLayout().size(); ++column)
        seen << shown->Value(0, column);
    FieldValues changed = seen;
    changed[shown->ColumnOf(QStringLiteral("本次进帐"))] = 120.0;
    FieldValues added = seen;
    added[shown->ColumnOf(QStringLiteral("本次进帐"))] = 250.0;

    ChangeSet set;
    // An insert carries 0 in place of an id, which the server gives; the other two name the record
    // by its id and carry the values it was seen with.
    if (change == QStringLiteral("add"))
        set.File(path).inserts.push_back({0, added});
    else if (change == QStringLiteral("modify"))
        set.File(path).overwrites.push_back({rowId, seen, changed});
    else
        set.File(path).removals.push_back({rowId, seen});

    Reader reader(path);
    const Outcome<ChangeSet> applied = mama.store.Apply(set);
    QVERIFY2(applied, qPrintable(applied.Reason())); // it is on the server
    QStringList onServer;
    // Cuts the id off, "7:250" to "250", since an added record's id is not known beforehand.
    for (const QString& row : ServerRows())
        onServer << row.section(u':', 1);
    QCOMPARE(onServer, amounts);
    // Checked without a wait: the note has to be out by now, and just once.
    QCOMPARE(behind.size(), 1);
    QCOMPARE(behind.front().front().toString(), CacheBehindNote());
    QCOMPARE(CacheRows(path), QStringList{QStringLiteral("%1:100").arg(rowId)});

    reader.Stop();
    // The second signal, with an empty text, takes the note back.
    QTRY_COMPARE_WITH_TIMEOUT(behind.size(), 2, 30000);
    QCOMPARE(behind.back().front().toString(), QString());
    QCOMPARE(CacheRows(path), ServerRows());
}

QTEST_GUILESS_MAIN(CacheMissedTest)
#include "test_cache_missed.moc"
