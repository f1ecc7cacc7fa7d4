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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "server/family_roles.h"
#include "server/server_import.h"
#include "support/pg_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSeedRecords = 1000;
constexpr int kBillPool = 400; // bill rows of a family that its computers import from
const QString kPassword = QStringLiteral("load-test");
const QString kExpense = QStringLiteral("qinghe.\"支出数据库\"");

enum class Action { Browse, Add, Modify, Delete, Import };
enum class Notify { Transaction, Row, Poll };

// The schema's change-log function rewritten for the way of notifying being measured; why not,
// else "".
QString UseNotify(PgConnection& admin, Notify notify)
{
    if (notify == Notify::Transaction)
        return QString();
    const Outcome<PgResult> body = admin.Exec(QStringLiteral(
        "SELECT prosrc FROM pg_proc WHERE proname = 'log_change' AND pronamespace = 'qinghe'::regnamespace"));
    if (!body)
        return body.Reason();
    QString text = body->Text(0, 0);
    const qsizetype from = text.indexOf(QStringLiteral("    IF current_setting('qinghe.notified'"));
    const QString endIf = QStringLiteral("    END IF;\n");
    const qsizetype to = text.indexOf(endIf, from);
    if (from < 0 || to < 0)
        return QStringLiteral("no notice in the change log's function");
    text.replace(from, to + endIf.size() - from,
                 notify == Notify::Row
                     ? QStringLiteral("    PERFORM pg_notify('qinghe_changes', TG_TABLE_NAME) FROM changed;\n")
                     : QString());
    const Outcome<PgResult> replaced =
        admin.Exec(QStringLiteral("CREATE OR REPLACE FUNCTION qinghe.log_change() RETURNS trigger LANGUAGE plpgsql "
                                  "SECURITY DEFINER SET search_path = pg_catalog AS $body$%1$body$")
                       .arg(text));
    return replaced ? QString() : replaced.Reason();
}

// What one computer saw confirmed by the server.
struct ClientLog {
    std::map<Action, qint64> done;
    qint64 conflicts = 0; // a modify or delete of a row another computer changed first
    qint64 failures = 0;
    qint64 imported = 0;
    std::vector<double> changeMillis;
    std::set<qint64> added;                       // row ids
    std::set<std::pair<qint64, qint64>> modified; // row id, new version
    std::set<qint64> deleted;
};

PreviewRow BillRowOf(int family, int n)
{
    PreviewRow row;
    row.row.readable = true;
    row.row.date = QDate(2024, 1, 1).addDays(n % 360);
    row.row.time = QTime(8, 0, 0).addSecs(n * 7);
    row.row.direction = n % 3 ? Direction::Expense : Direction::Income;
    row.row.cents = 100 + n * 37;
    row.row.orderNumber = QStringLiteral("F%1-%2").arg(family).arg(n);
    row.row.counterpart = QStringLiteral("商户%1").arg(n % 40);
    row.fate = Fate::Import;
    row.kind = n % 3 ? LedgerKind::Expense : LedgerKind::Income;
    row.category = n % 3 ? QStringLiteral("餐饮") : QStringLiteral("其他收入");
    row.note = row.row.counterpart;
    row.ticked = true;
    return row;
}

void RunClient(const QString& uri, int family, int seed, std::chrono::seconds length, Notify notify, std::latch& start,
               ClientLog& log)
{
    PgConnection connection(uri);
    start.arrive_and_wait();
    const Clock::time_point end = Clock::now() + length;
    if (!connection.Connected()) {
        ++log.failures;
        return;
    }
    std::mt19937 random(seed);
    std::vector<std::pair<qint64, qint64>> page; // id, version of the rows last browsed
    const auto timed = [&](auto&& change) {
        const Clock::time_point begin = Clock::now();
        change();
        log.changeMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    };
    Clock::time_point polled = Clock::now();
    qint64 seen = 0;
    while (Clock::now() < end) {
        if (notify == Notify::Poll && Clock::now() - polled >= std::chrono::seconds(1)) {
            const Outcome<PgResult> news =
                connection.Exec(QStringLiteral("SELECT coalesce(max(seq), $1) FROM qinghe.change_log WHERE seq > $1"),
                                {QString::number(seen)});
            if (news)
                seen = news->Number(0, 0);
            polled = Clock::now();
        }
        const int dice = int(random() % 100);
        const Action action = dice < 50   ? Action::Browse
                              : dice < 70 ? Action::Add
                              : dice < 85 ? Action::Modify
                              : dice < 90 ? Action::Delete
                                          : Action::Import;
        if (action == Action::Browse || page.empty()) {
            const Outcome<PgResult> rows = connection.Exec(
                QStringLiteral("SELECT id, version FROM %1 WHERE id >= $1 ORDER BY id LIMIT 50").arg(kExpense),
                {QString::number(random() % (kSeedRecords + 1))});
            page.clear();
            for (int row = 0; rows && row < rows->Rows(); ++row)
                page.emplace_back(rows->Number(row, 0), rows->Number(row, 1));
            ++log.done[Action::Browse];
            continue;
        }
        const size_t pick = random() % page.size();
        switch (action) {
        case Action::Add:
            timed([&] {
                const Outcome<PgResult> added = connection.Exec(
                    QStringLiteral("INSERT INTO %1 (\"本次支出\", \"支出时间\", \"支出人\", \"支出项\", \"支出备注\") "
                                   "VALUES ($1, $2, $3, $4, $5) RETURNING id")
                        .arg(kExpense),
                    {QStringLiteral("%1.%2").arg(random() % 500).arg(random() % 100, 2, 10, QChar(u'0')),
                     QStringLiteral("2024-06-01"), QStringLiteral("妈妈"), QStringLiteral("餐饮"),
                     QStringLiteral("午饭")});
                if (added && added->Rows() == 1) {
                    log.added.insert(added->Number(0, 0));
                    ++log.done[Action::Add];
                } else {
                    ++log.failures;
                }
            });
            break;
        case Action::Modify:
            timed([&] {
                const Outcome<PgResult> changed = connection.Exec(
                    QStringLiteral("UPDATE %1 SET \"支出备注\" = $3 WHERE id = $1 AND version = $2 RETURNING version")
                        .arg(kExpense),
                    {QString::number(page[pick].first), QString::number(page[pick].second),
                     QStringLiteral("改过 %1").arg(random())});
                if (!changed) {
                    ++log.failures;
                } else if (changed->Rows() == 0) {
                    ++log.conflicts;
                } else {
                    log.modified.emplace(page[pick].first, changed->Number(0, 0));
                    page[pick].second = changed->Number(0, 0);
                    ++log.done[Action::Modify];
                }
            });
            break;
        case Action::Delete:
            timed([&] {
                const Outcome<PgResult> gone = connection.Exec(
                    QStringLiteral("DELETE FROM %1 WHERE id = $1 AND version = $2 RETURNING id").arg(kExpense),
                    {QString::number(page[pick].first), QString::number(page[pick].second)});
                if (!gone) {
                    ++log.failures;
                } else if (gone->Rows() == 0) {
                    ++log.conflicts;
                } else {
                    log.deleted.insert(page[pick].first);
                    page.erase(page.begin() + qsizetype(pick));
                    ++log.done[Action::Delete];
                }
            });
            break;
        case Action::Import:
            timed([&] {
                ImportPreview preview;
                preview.bills.push_back(Bill{});
                preview.person = QStringLiteral("爸爸");
                const int first = int(random() % (kBillPool - 8));
                for (int n = first; n < first + 8; ++n)
                    preview.rows.push_back(BillRowOf(family, n));
                const Outcome<ServerImportMade> made = ImportToServer(connection, preview, QDate(2024, 6, 1));
                if (made) {
                    log.imported += made->added[0] + made->added[1];
                    ++log.done[Action::Import];
                } else {
                    ++log.failures;
                }
            });
            break;
        case Action::Browse:
            break;
        }
    }
}

// Compares a family's change log with what its computers were told; the faults found.
QStringList CheckFamily(PgConnection& admin, const std::vector<ClientLog*>& clients)
{
    std::set<qint64> added;
    std::set<std::pair<qint64, qint64>> modified;
    std::set<qint64> deleted;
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
    std::multiset<qint64> loggedDeletes;
    qint64 ledgerImports = 0;
    qint64 logEntries = 0;
    for (int row = 0; row < log.Rows(); ++row) {
        const QString table = log.Text(row, 0);
        const QString action = log.Text(row, 1);
        const qint64 id = log.Number(row, 2);
        if (table == u"账单导入记录") {
            ++logEntries;
        } else if (table == u"收入数据库") {
            ++ledgerImports;
        } else if (action == u"insert") {
            if (id > kSeedRecords && !added.count(id))
                ++ledgerImports;
            else if (id > kSeedRecords)
                loggedAdds.insert(id);
        } else if (action == u"update") {
            if (!loggedModifies.emplace(id, log.Number(row, 3)).second)
                faults << QStringLiteral("update of %1 logged twice").arg(id);
        } else {
            loggedDeletes.insert(id);
        }
    }
    if (loggedAdds != added)
        faults << QStringLiteral("adds: %1 confirmed, %2 in the log").arg(added.size()).arg(loggedAdds.size());
    if (loggedModifies != modified)
        faults
            << QStringLiteral("modifies: %1 confirmed, %2 in the log").arg(modified.size()).arg(loggedModifies.size());
    if (std::set<qint64>(loggedDeletes.cbegin(), loggedDeletes.cend()) != deleted ||
        loggedDeletes.size() != deleted.size())
        faults << QStringLiteral("deletes: %1 confirmed, %2 in the log").arg(deleted.size()).arg(loggedDeletes.size());
    if (ledgerImports != imported || logEntries != imported)
        faults << QStringLiteral("imports: %1 confirmed, %2 ledger rows and %3 log entries")
                      .arg(imported)
                      .arg(ledgerImports)
                      .arg(logEntries);
    const Outcome<PgResult> countsRead = admin.Exec(QStringLiteral(
        "SELECT (SELECT count(*) FROM qinghe.\"支出数据库\") + (SELECT count(*) FROM qinghe.\"收入数据库\"), "
        "(SELECT count(*) FROM qinghe.\"账单导入记录\"), (SELECT count(DISTINCT \"订单号\") FROM "
        "qinghe.\"账单导入记录\")"));
    if (!countsRead)
        return faults << QStringLiteral("no counts: %1").arg(countsRead.Reason());
    const PgResult& counts = *countsRead;
    const qint64 expected = kSeedRecords + qint64(added.size()) + imported - qint64(deleted.size());
    if (counts.Number(0, 0) != expected)
        faults << QStringLiteral("records: %1 expected, %2 there").arg(expected).arg(counts.Number(0, 0));
    if (counts.Number(0, 1) != counts.Number(0, 2))
        faults << QStringLiteral("an order number imported twice");
    return faults;
}

double Percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return values[at];
}

} // namespace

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
    parser.addOptions({familiesOption, clientsOption, secondsOption, notifyOption});
    parser.process(app);
    const int families = parser.value(familiesOption).toInt();
    const int clients = parser.value(clientsOption).toInt();
    const int seconds = parser.value(secondsOption).toInt();
    const QString way = parser.value(notifyOption);
    const Notify notify = way == u"row" ? Notify::Row : way == u"poll" ? Notify::Poll : Notify::Transaction;
    if (families < 1 || clients < 1 || seconds < 1 || (notify == Notify::Transaction && way != u"transaction"))
        parser.showHelp(2);

    PgCluster cluster(PgCluster::Settings{true, families * clients + 20});
    if (!cluster.Ok()) {
        std::fprintf(stderr, "no cluster: %s\n", qPrintable(cluster.Error()));
        return 1;
    }
    std::fprintf(stderr, "setting up %d families of %d computers...\n", families, clients);
    for (int family = 0; family < families; ++family) {
        const QString database = QStringLiteral("family%1").arg(family);
        if (!cluster.CreateDatabase(database) || !InitFamilyServer(cluster.Uri(database)))
            return 1;
        for (int client = 0; client < clients; ++client)
            if (!AddFamilyMember(cluster.Uri(database), QStringLiteral("f%1_c%2").arg(family).arg(client), kPassword))
                return 1;
        if (!cluster.Execute(
                database, {QStringLiteral("INSERT INTO qinghe.\"支出数据库\" (\"本次支出\", \"支出时间\", \"支出人\", "
                                          "\"支出项\", \"支出备注\") SELECT n * 0.25, DATE '2024-01-01' + n % 300, "
                                          "'爸爸', '餐饮', '种子' FROM generate_series(1, %1) n")
                               .arg(kSeedRecords)}))
            return 1;
        // Last: the members are made through the schema's check, which a rewritten function fails.
        PgConnection admin(cluster.Uri(database));
        if (const QString refused = UseNotify(admin, notify); !refused.isEmpty()) {
            std::fprintf(stderr, "cannot set up the notices: %s\n", qPrintable(refused));
            return 1;
        }
    }
    std::vector<ClientLog> logs(size_t(families * clients));
    std::latch start(qsizetype(logs.size()) + 1);
    std::vector<std::thread> threads;
    for (int family = 0; family < families; ++family)
        for (int client = 0; client < clients; ++client)
            threads.emplace_back(RunClient,
                                 cluster.Uri(QStringLiteral("family%1").arg(family),
                                             QStringLiteral("f%1_c%2").arg(family).arg(client), kPassword),
                                 family, family * 100 + client, std::chrono::seconds(seconds), notify, std::ref(start),
                                 std::ref(logs[size_t(family * clients + client)]));
    start.arrive_and_wait();
    const Clock::time_point began = Clock::now();
    for (std::thread& thread : threads)
        thread.join();
    const double runSeconds = std::chrono::duration<double>(Clock::now() - began).count();

    std::map<Action, qint64> done;
    qint64 conflicts = 0;
    qint64 failures = 0;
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
        for (int client = 0; client < clients; ++client)
            mine.push_back(&logs[size_t(family * clients + client)]);
        for (const QString& fault : CheckFamily(admin, mine))
            faults << QStringLiteral("family%1: %2").arg(family).arg(fault);
    }
    const qint64 changes = qint64(millis.size());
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
    return faults.isEmpty() && failures == 0 ? 0 : 1;
}
