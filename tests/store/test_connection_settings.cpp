// Every SQLite connection the program opens runs in defensive mode with trusted_schema off
// before any statement runs on it: seen from inside SQLite, by an automatic extension that
// watches each new connection and each statement run on it.

#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <functional>
#include <map>

#include "backup/online_copy.h"
#include "backup/record_file_check.h"
#include "store/data_file_list.h"
#include "store/record_store.h"
#include "support/temp_base.h"

namespace {

// The counts of one connection. OnStatement reaches them through the pointer given to SQLite, so
// an entry must not move while its connection is open.
struct Watched {
    int statements = 0;
    int unsafeStatements = 0; // run while defensive was off or the schema trusted
};

// The connections opened while watching, in order.
std::vector<std::pair<sqlite3*, Watched>>& Connections()
{
    static std::vector<std::pair<sqlite3*, Watched>> connections;
    return connections;
}

// The extension stays registered for the whole run and is called for the connections that prepare
// the files too; this flag limits the watch to the work under test.
bool g_watching = false;

int Flag(sqlite3* db, int setting)
{
    int value = -1;
    // Passing -1 asks for the present value without changing it. If the call fails, value stays
    // -1, which is neither the 1 nor the 0 wanted and so counts against the connection.
    sqlite3_db_config(db, setting, -1, &value);
    return value;
}

int OnStatement(unsigned, void* context, void* statement, void*)
{
    auto* seen = static_cast<Watched*>(context);
    sqlite3* db = sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement));
    // Counted whatever the settings are, so that the test can tell a connection with no fault from
    // one that was never seen running anything.
    ++seen->statements;
    // PRAGMA trusted_schema sets the same flag as this setting does.
    if (Flag(db, SQLITE_DBCONFIG_DEFENSIVE) != 1 || Flag(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA) != 0)
        ++seen->unsafeStatements;
    return 0;
}

int OnNewConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    // Returning anything but SQLITE_OK would make the opening itself fail, so connections that are
    // not watched have to pass as well.
    if (!g_watching)
        return SQLITE_OK;
    auto& connections = Connections();
    // Reserved up front, so that the contexts handed to SQLite stay where they are.
    if (connections.size() < connections.capacity()) {
        connections.emplace_back(db, Watched{});
        // SQLite calls this as a statement starts to run, so the settings are read at that moment
        // and not once the connection is done.
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, &connections.back().second);
    }
    return SQLITE_OK;
}

using Work = std::function<bool(const QString& folder)>;

const Layout kLedger{{QStringLiteral("金额"), FieldType::Number}, {QStringLiteral("日期"), FieldType::Date}};
const Layout kLog{{QStringLiteral("单号"), FieldType::Text}};

} // namespace

Q_DECLARE_METATYPE(Work)

class ConnectionSettingsTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyConnectionRunsDefensivelyWithAnUntrustedSchema_data();
    void everyConnectionRunsDefensivelyWithAnUntrustedSchema();
    void cleanupTestCase();
};

void ConnectionSettingsTest::initTestCase()
{
    // SQLite declares the parameter as a function without arguments but calls it with the three
    // that OnNewConnection takes, hence the cast.
    QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(OnNewConnection)), SQLITE_OK);
}

// Takes away every automatic extension of the process, not just this one.
void ConnectionSettingsTest::cleanupTestCase() { sqlite3_reset_auto_extension(); }

void ConnectionSettingsTest::everyConnectionRunsDefensivelyWithAnUntrustedSchema_data()
{
    QTest::addColumn<Work>("work");
    QTest::addColumn<int>("connections"); // at least this many are opened
    const auto ledger = [](const QString& folder) { return folder + QStringLiteral("/账本.edb"); };
    const auto log = [](const QString& folder) { return folder + QStringLiteral("/记录.edb"); };
    QTest::newRow("creating a file") << Work([=](const QString& f) {
        return bool(RecordStore::Create(f + QStringLiteral("/新.edb"), kLedger));
    }) << 1;
    // The steps are joined by &&, so the work counts as done only if each of them succeeds, up to
    // the purge of the deleted record.
    QTest::newRow("the cursor: open, append, purge") << Work([=](const QString& f) {
        RecordStore store;
        return store.Open(ledger(f)) && store.Append({1.5, QDate(2026, 1, 2)}) && store.Delete() && store.Purge();
    }) << 1;
    // Each of the two files needs a connection, so at least two have to be seen.
    QTest::newRow("a change set over two files") << Work([=](const QString& f) {
        RecordStore store;
        ChangeSet set;
        set.File(ledger(f)).inserts.push_back({0, {2.5, QDate(2026, 1, 3)}});
        set.File(log(f)).inserts.push_back({0, {QStringLiteral("单1")}});
        return bool(store.Apply(set));
    }) << 2;
    // The same two inserts, but the set is made by a function that Apply calls with the locked
    // tables, which is another way through the store.
    QTest::newRow("a change set decided under the locks") << Work([=](const QString& f) {
        RecordStore store;
        return store
            .Apply({ledger(f), log(f)},
                   [=](const RecordStore::LockedTables&) -> Outcome<ChangeSet> {
                       ChangeSet set;
                       set.File(ledger(f)).inserts.push_back({0, {3.5, QDate(2026, 1, 4)}});
                       set.File(log(f)).inserts.push_back({0, {QStringLiteral("单2")}});
                       return set;
                   })
            .Done();
    }) << 2;
    QTest::newRow("a snapshot read") << Work([=](const QString& f) {
        RecordStore store;
        return bool(store.Snapshot(ledger(f), kLedger));
    }) << 1;
    QTest::newRow("a month summed from the file") << Work([=](const QString& f) {
        return RecordStore::VisitMonthInFile(ledger(f), kLedger, QStringLiteral("金额"),
                                             RecordCondition::DateInMonth(QStringLiteral("日期"), 2026, 1),
                                             [](double) {});
    }) << 1;
    QTest::newRow("a backup copy") << Work([=](const QString& f) {
        return bool(CopyLiveFile(ledger(f), f + QStringLiteral("/副本.edb")));
    }) << 2;
    // The folder is not used: this one checks the income ledger of the base directory itself,
    // which the test filled with a record beforehand and which is reached from the current
    // directory.
    QTest::newRow("a backup check") << Work([=](const QString&) {
        const DataFile& file = DataFiles()[DataFileIndex(DataFileUse::Ledger, LedgerKind::Income)];
        return bool(CheckDataFileCopy(DataFilePath(QStringLiteral("."), file), file));
    }) << 2;
}

void ConnectionSettingsTest::everyConnectionRunsDefensivelyWithAnUntrustedSchema()
{
    QFETCH(Work, work);
    QFETCH(int, connections);
    TempBaseDirectory base;
    QVERIFY(base.valid());
    const QString folder = base.File(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(folder));
    // The files are made before the watch begins, so their connections do not add to the counts.
    QVERIFY(RecordStore::Create(folder + QStringLiteral("/账本.edb"), kLedger));
    QVERIFY(RecordStore::Create(folder + QStringLiteral("/记录.edb"), kLog));
    WriteLedger(LedgerKind::Income, {Record(12, QDate(2026, 1, 5))});

    // The counts from the row before go away here. Nothing may still be open that points to them,
    // which holds because each work keeps its stores local.
    Connections().clear();
    Connections().reserve(64);
    g_watching = true;
    // The result is kept and the watch switched off before anything is checked; a QVERIFY around
    // the call would return with the watch still on.
    const bool done = work(folder);
    g_watching = false;
    QVERIFY(done);
    QVERIFY(int(Connections().size()) >= connections);
    for (const auto& [db, seen] : Connections()) {
        // Without this a connection whose trace never fired would pass with 0 of 0 statements.
        QVERIFY2(seen.statements > 0, "a connection ran no statement to watch");
        QCOMPARE(seen.unsafeStatements, 0);
    }
}

QTEST_GUILESS_MAIN(ConnectionSettingsTest)
#include "test_connection_settings.moc"
