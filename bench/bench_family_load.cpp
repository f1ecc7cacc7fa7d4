// The family server under load: many families on one local PostgreSQL server, each with
// several computers browsing, adding, modifying, deleting and importing at once for a while.
// Prints the throughput, the change latency (p50, p99) and checks at the end, against every
// family's change log, that each confirmed change is there exactly once and nothing else is.
//
// bench_family_load [--families N] [--clients N] [--seconds N] [--notify transaction|row|poll]
//                   (50, 4, 60, transaction)
//
// --notify says how the computers learn of changes: our schema's one NOTIFY per transaction;
// the NOTIFY of every changed row that version 1 sent; or none, each computer reading the change
// log past the last number it saw once a second.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench_family_server.h"
#include "family_load_client.h"
#include "server/family_roles.h"
#include "server/pg_connection.h"

namespace {

// One password for every member: AddFamilyMember sets it and the pgpass file in main hands it to
// libpq, so cluster.Uri is not given it.
const QString kPassword = QStringLiteral("load-test");

// The schema's change-log function rewritten for the way of notifying being measured; why not,
// else "".
QString UseNotify(PgConnection& admin, Notify notify)
{
    // The installed schema already notifies once per transaction, so nothing is rewritten.
    if (notify == Notify::Transaction)
        return QString();
    // Starting from the stored body keeps the logging itself the same in all three ways, so that
    // only the notifying differs between measurements.
    const Outcome<PgResult> body = admin.Exec(QStringLiteral(
        "SELECT prosrc FROM pg_proc WHERE proname = 'log_change' AND pronamespace = 'qinghe'::regnamespace"));
    if (!body)
        return body.Reason();
    QString text = body->Text(0, 0);
    // The part to cut runs from this IF to the end of the next END IF line. If either search gives
    // -1 the body is not the expected one and is refused rather than cut in the wrong place.
    const qsizetype from = text.indexOf(QStringLiteral("    IF current_setting('qinghe.notified'"));
    const QString endIf = QStringLiteral("    END IF;\n");
    const qsizetype to = text.indexOf(endIf, from);
    if (from < 0 || to < 0)
        return QStringLiteral("no notice in the change log's function");
    // The length includes the END IF line: with from 100, to 180 and its 12 characters, 92 are
    // replaced. For Row, PERFORM over changed calls pg_notify once for each changed row; for Poll
    // the block just disappears.
    text.replace(from, to + endIf.size() - from,
                 notify == Notify::Row
                     ? QStringLiteral("    PERFORM pg_notify('qinghe_changes', TG_TABLE_NAME) FROM changed;\n")
                     : QString());
    // Replacing instead of dropping keeps the triggers attached to the function. SECURITY DEFINER
    // and search_path are written out again because a replacement takes them from the new
    // definition, not from the old one.
    const Outcome<PgResult> replaced =
        admin.Exec(QStringLiteral("CREATE OR REPLACE FUNCTION qinghe.log_change() RETURNS trigger LANGUAGE plpgsql "
                                  "SECURITY DEFINER SET search_path = pg_catalog AS $body$%1$body$")
                       .arg(text));
    return replaced ? QString() : replaced.Reason();
}

// Compares a family's change log with what its computers were told; the faults found.
QStringList CheckFamily(PgConnection& admin, const std::vector<ClientLog*>& clients)
{
    // What the computers were told, merged over the family. Adds and deletes are known by id, but
    // a record can be modified many times, so a modify is the pair of id and version.
    std::set<qint64> added;
    std::set<std::pair<qint64, qint64>> modified;
    std::set<qint64> deleted;
    // Imports are reported only as a number, without ids, so they can be compared by count alone.
    qint64 imported = 0;
    for (const ClientLog* client : clients) {
        added.insert(client->added.cbegin(), client->added.cend());
        modified.insert(client->modified.cbegin(), client->modified.cend());
        deleted.insert(client->deleted.cbegin(), client->deleted.cend());
        imported += client->imported;
    }
    QStringList faults;
    const Outcome<PgResult> logRead =
        admin.Exec(QStringLiteral("SELECT table_name, action, row_id, version FROM qinghe.change_log"));
    if (!logRead)
        return {QStringLiteral("no change log: %1").arg(logRead.Reason())};
    const PgResult& log = *logRead;
    std::set<qint64> loggedAdds;
    std::set<std::pair<qint64, qint64>> loggedModifies;
    // A multiset, so that a delete logged twice stays visible.
    std::multiset<qint64> loggedDeletes;
    qint64 ledgerImports = 0;
    qint64 logEntries = 0;
    for (int row = 0; row < log.Rows(); ++row) {
        const QString table = log.Text(row, 0);
        const QString action = log.Text(row, 1);
        const qint64 id = log.Number(row, 2);
        if (table != u"账单导入记录" && table != u"收入数据库" && table != u"支出数据库")
            continue; // what an import keeps beside its rows (the categories it chose)
        // An import leaves two traces: an entry here and a row in one of the ledgers. They are
        // counted apart and must both equal the confirmed imports.
        if (table == u"账单导入记录") {
            ++logEntries;
        } else if (table == u"收入数据库") {
            // Every entry of the income ledger, whatever its action, is counted as an import's
            // row; the adds, modifies and deletes compared here are those of the expense ledger.
            ++ledgerImports;
        } else if (action == u"insert") {
            // Ids up to kSeedRecords come from the set-up and are passed over. Above them, an
            // insert no computer reported as its add counts as an import's row. With 901 confirmed
            // and both 901 and 902 logged, 902 goes to ledgerImports, so an unconfirmed add shows
            // up as one import too many.
            if (id > kSeedRecords && !added.count(id))
                ++ledgerImports;
            else if (id > kSeedRecords)
                loggedAdds.insert(id);
        } else if (action == u"update") {
            // emplace refuses a pair it already holds: (12, 3) and (12, 4) are two modifies of one
            // record, while a second (12, 3) is a fault.
            if (!loggedModifies.emplace(id, log.Number(row, 3)).second)
                faults << QStringLiteral("update of %1 logged twice").arg(id);
        } else {
            // Neither insert nor update, so the entry is taken as a delete.
            loggedDeletes.insert(id);
        }
    }
    // loggedAdds holds only confirmed ids, so a difference here means a confirmed add is absent
    // from the log.
    if (loggedAdds != added)
        faults << QStringLiteral("adds: %1 confirmed, %2 in the log").arg(added.size()).arg(loggedAdds.size());
    if (loggedModifies != modified)
        faults
            << QStringLiteral("modifies: %1 confirmed, %2 in the log").arg(modified.size()).arg(loggedModifies.size());
    // The sets compare which ids were deleted, the sizes how often: a log of {4, 4} against a
    // confirmed {4} passes the first test and fails the second.
    if (std::set<qint64>(loggedDeletes.cbegin(), loggedDeletes.cend()) != deleted ||
        loggedDeletes.size() != deleted.size())
        faults << QStringLiteral("deletes: %1 confirmed, %2 in the log").arg(deleted.size()).arg(loggedDeletes.size());
    if (ledgerImports != imported || logEntries != imported)
        faults << QStringLiteral("imports: %1 confirmed, %2 ledger rows and %3 log entries")
                      .arg(imported)
                      .arg(ledgerImports)
                      .arg(logEntries);
    // The log could agree with the computers while the tables do not, so the tables are counted as
    // well.
    const Outcome<PgResult> countsRead = admin.Exec(QStringLiteral(
        "SELECT (SELECT count(*) FROM qinghe.\"支出数据库\") + (SELECT count(*) FROM qinghe.\"收入数据库\"), "
        "(SELECT count(*) FROM qinghe.\"账单导入记录\"), (SELECT count(DISTINCT \"订单号\") FROM "
        "qinghe.\"账单导入记录\")"));
    if (!countsRead)
        return faults << QStringLiteral("no counts: %1").arg(countsRead.Reason());
    const PgResult& counts = *countsRead;
    // With 100 seed records, 10 adds, 5 imports and 3 deletes, 112 records must be there. Modifies
    // leave the number alone.
    const qint64 expected = kSeedRecords + qint64(added.size()) + imported - qint64(deleted.size());
    if (counts.Number(0, 0) != expected)
        faults << QStringLiteral("records: %1 expected, %2 there").arg(expected).arg(counts.Number(0, 0));
    // A repeated order number makes the distinct count smaller than the row count. So does a null
    // one, which count(DISTINCT) leaves out.
    if (counts.Number(0, 1) != counts.Number(0, 2))
        faults << QStringLiteral("an order number imported twice");
    return faults;
}

// Reorders the caller's values, which is harmless to later calls since each partitions them anew.
// The index is rounded down: 0.5 of 5 values gives 2, the third smallest. The cap keeps a fraction
// of 1 inside the vector, and no values give 0.
double Percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return values[at];
}

} // namespace

// The program plays two parts. Without --client it sets up the cluster and the families, starts
// itself once per computer, waits until each says ready, rewrites the notifying, sends go, then
// gathers each computer's log from its standard output and checks every family. With --client it
// is one of those computers.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption familiesOption(QStringLiteral("families"), QStringLiteral("families"), QStringLiteral("N"),
                                            QStringLiteral("50"));
    const QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("computers per family"),
                                           QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("length of the run"),
                                           QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption notifyOption(QStringLiteral("notify"), QStringLiteral("transaction, row or poll"),
                                          QStringLiteral("WAY"), QStringLiteral("transaction"));
    // One computer of a run, started by the run itself.
    const QCommandLineOption clientOption(QStringLiteral("client"), QStringLiteral("run one computer"),
                                          QStringLiteral("URI"));
    const QCommandLineOption familyOption(QStringLiteral("family"), QStringLiteral("its family"), QStringLiteral("N"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("its seed"), QStringLiteral("N"));
    parser.addOptions(
        {familiesOption, clientsOption, secondsOption, notifyOption, clientOption, familyOption, seedOption});
    parser.process(app);
    const int families = parser.value(familiesOption).toInt();
    const int clients = parser.value(clientsOption).toInt();
    const int seconds = parser.value(secondsOption).toInt();
    const QString way = parser.value(notifyOption);
    // An unknown way also ends up as Transaction, so the test below compares the word itself. Text
    // that is no number becomes 0 and is refused there too; showHelp ends the program with code 2.
    const Notify notify = way == u"row" ? Notify::Row : way == u"poll" ? Notify::Poll : Notify::Transaction;
    if (families < 1 || clients < 1 || seconds < 1 || (notify == Notify::Transaction && way != u"transaction"))
        parser.showHelp(2);
    // Must come before the cluster is made, or every started computer would set up a server of its
    // own.
    if (parser.isSet(clientOption))
        return RunClient({parser.value(clientOption), parser.value(familyOption).toInt(),
                          parser.value(seedOption).toInt(), std::chrono::seconds(seconds), notify});

    // Each computer holds two connections: its own and its ledger's.
    PgCluster cluster(BenchClusterSettings(families * clients * 2 + 20));
    std::fprintf(stderr, "setting up %d families of %d computers...\n", families, clients);
    for (int family = 0; family < families; ++family) {
        const QString database = QStringLiteral("family%1").arg(family);
        // Each family is a database of its own, so its change log holds only its own computers'
        // changes.
        if (const Outcome<QString> made = MakeFamilyDatabase(cluster, database); !made) {
            std::fprintf(stderr, "%s\n", qPrintable(made.Reason()));
            return 1;
        }
        // Roles belong to the whole PostgreSQL server, not to one database, so the name carries
        // the family as well. The same name is built again when the computers are started.
        for (int client = 0; client < clients; ++client)
            if (!AddFamilyMember(cluster.Uri(database), QStringLiteral("f%1_c%2").arg(family).arg(client), kPassword))
                return 1;
        // Inserted before any computer runs, so that these records take the ids up to
        // kSeedRecords, which CheckFamily relies on. Dates repeat after 300 days: n = 301 gives
        // 75.25 on 2024-01-02.
        if (!cluster.Execute(
                database, {QStringLiteral("INSERT INTO qinghe.\"支出数据库\" (\"本次支出\", \"支出时间\", \"支出人\", "
                                          "\"支出项\", \"支出备注\") SELECT n * 0.25, DATE '2024-01-01' + n % 300, "
                                          "'爸爸', '餐饮', '种子' FROM generate_series(1, %1) n")
                               .arg(kSeedRecords)}))
            return 1;
    }
    // Every computer a process of its own with its own cache, as on a family's computers; the
    // password where libpq looks for it.
    QTemporaryDir computers;
    // libpq ignores a password file that group or others can read, hence the owner-only
    // permissions. The socket folder stands in the host field, and the stars match any port,
    // database and user.
    QFile pgpass(computers.filePath(QStringLiteral("pgpass")));
    if (!computers.isValid() || !pgpass.open(QIODevice::WriteOnly) ||
        pgpass.write(QStringLiteral("%1:*:*:*:%2\n").arg(cluster.SocketFolder(), kPassword).toUtf8()) < 0 ||
        !pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return 1;
    // Closing writes out the buffered line, which must be on disk before the first computer
    // connects.
    pgpass.close();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int family = 0; family < families; ++family)
        for (int client = 0; client < clients; ++client) {
            const QString member = QStringLiteral("f%1_c%2").arg(family).arg(client);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Without a folder of its own, each computer would share one cache with the others.
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), computers.filePath(member));
            environment.insert(QStringLiteral("PGPASSFILE"), pgpass.fileName());
            auto& process = processes.emplace_back(std::make_unique<QProcess>());
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The seed is family * 100 + client, so family 1's computer 2 gets 102; seeds stay
            // distinct for up to 100 computers per family.
            process->start(app.applicationFilePath(),
                           {QStringLiteral("--client"), cluster.Uri(QStringLiteral("family%1").arg(family), member),
                            QStringLiteral("--family"), QString::number(family), QStringLiteral("--seed"),
                            QString::number(family * 100 + client), QStringLiteral("--seconds"),
                            QString::number(seconds), QStringLiteral("--notify"), way});
        }
    // All computers must be ready before any is told to go, so that starting and connecting stay
    // out of the measured load. Each has up to 120 s to say so, and any other first line counts as
    // a failed start.
    for (auto& process : processes)
        if (!process->waitForReadyRead(120000) || process->readLine() != "ready\n") {
            std::fprintf(stderr, "a computer did not start\n");
            return 1;
        }
    // Last: the members are made, and the computers connect, through the schema's check, which
    // a rewritten function fails.
    for (int family = 0; family < families; ++family) {
        PgConnection admin(cluster.Uri(QStringLiteral("family%1").arg(family)));
        // The function exists once in each database, so the rewrite is repeated for every family.
        if (const QString refused = UseNotify(admin, notify); !refused.isEmpty()) {
            std::fprintf(stderr, "cannot set up the notices: %s\n", qPrintable(refused));
            return 1;
        }
    }
    // Written now, not when each process's turn to be waited for comes.
    for (auto& process : processes)
        if (process->write("go\n") != 3 || !process->waitForBytesWritten(10000))
            return 1;
    // Filled in the order the processes were started, family by family; the check below finds a
    // computer's log by that position.
    std::vector<ClientLog> logs;
    double runSeconds = 0;
    for (auto& process : processes) {
        // The limit is the run's length plus 300 s for finishing, in milliseconds: 60 s gives
        // 360000. The computers run side by side, so waiting for them in turn does not lengthen
        // the run.
        process->waitForFinished(1000 * (seconds + 300));
        Outcome<ClientLog> log = ReadLog(process->readAllStandardOutput());
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0 || !log) {
            std::fprintf(stderr, "a computer failed: %s\n", log ? "" : qPrintable(log.Reason()));
            return 1;
        }
        // The longest run of any computer is the time that the rates below are divided by.
        runSeconds = std::max(runSeconds, log->seconds);
        logs.push_back(std::move(*log));
    }

    std::map<Action, qint64> done;
    qint64 conflicts = 0;
    qint64 failures = 0;
    // Latencies of all computers go into one pool, so the percentiles describe the whole server
    // and not an average of averages.
    std::vector<double> millis;
    for (const ClientLog& log : logs) {
        for (const auto& [action, count] : log.done)
            done[action] += count;
        conflicts += log.conflicts;
        failures += log.failures;
        millis.insert(millis.end(), log.changeMillis.cbegin(), log.changeMillis.cend());
    }
    QStringList faults;
    for (int family = 0; family < families; ++family) {
        PgConnection admin(cluster.Uri(QStringLiteral("family%1").arg(family)));
        std::vector<ClientLog*> mine;
        // With 4 computers per family, family 2's computer 1 is at 2 * 4 + 1 = 9. The pointers
        // stay valid because logs no longer grows.
        for (int client = 0; client < clients; ++client)
            mine.push_back(&logs[size_t(family * clients + client)]);
        for (const QString& fault : CheckFamily(admin, mine))
            faults << QStringLiteral("family%1: %2").arg(family).arg(fault);
    }
    // Each change left one latency, so their number is the number of changes; browses are counted
    // apart and added for the operations.
    const qint64 changes = qint64(millis.size());
    // Indexing the map adds a zero for an action no computer did, so the report also works when
    // one is absent.
    qint64 operations = changes + done[Action::Browse];
    std::printf("families %d × computers %d, %.1f s, fsync on, Unix socket, notify: %s\n", families, clients,
                runSeconds, qPrintable(way));
    std::printf("operations      %lld (%.0f/s): browse %lld, add %lld, modify %lld, delete %lld, import %lld\n",
                static_cast<long long>(operations), double(operations) / runSeconds,
                static_cast<long long>(done[Action::Browse]), static_cast<long long>(done[Action::Add]),
                static_cast<long long>(done[Action::Modify]), static_cast<long long>(done[Action::Delete]),
                static_cast<long long>(done[Action::Import]));
    std::printf("changes         %lld (%.0f/s), refused as changed by another computer %lld, failed %lld\n",
                static_cast<long long>(changes), double(changes) / runSeconds, static_cast<long long>(conflicts),
                static_cast<long long>(failures));
    const double p50 = Percentile(millis, 0.50);
    const double p99 = Percentile(millis, 0.99);
    std::printf("change latency  p50 %.2f ms, p99 %.2f ms\n", p50, p99);
    std::printf("check           %s\n", faults.isEmpty()
                                            ? "every confirmed change in the log exactly once, nothing else"
                                            : qPrintable(faults.join(QStringLiteral("; "))));
    // Conflicts do not fail the run, since computers changing the same record at once are expected
    // to be refused; a fault in the check or a failed operation does.
    return faults.isEmpty() && failures == 0 ? 0 : 1;
}
