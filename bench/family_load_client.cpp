/*
 * Plays one computer of a family against a PostgreSQL ledger: it connects, waits for a line on
 * stdin, then mixes random browses, adds, modifies, deletes and bill imports until the run's time
 * is up, and prints what happened. Browses and single-row changes go as SQL over one connection,
 * while imports go through a RecordStore routed to a separate server session. Work fills a
 * ClientLog, LogText writes it as lines of a key and its values, and ReadLog builds a log back
 * from such lines, so the two must change together. Errors go to stderr, which leaves stdout to
 * the ready line and the log.
 */
#include "family_load_client.h"

#include <QDate>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>

#include "bills/bill_import.h"
#include "server/pg_connection.h"
#include "store/record_store.h"
#include "sync/server_ledger.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBillPool = 400; // bill rows of a family that its computers import from
const QString kExpense = QStringLiteral("qinghe.\"支出数据库\"");

// The same family and n always give the same row, order number included, so computers of one
// family that draw overlapping runs import the same bills. Every third n is income: for family 2,
// n = 3 gives 2024-01-04 08:00:21, 211 cents, order F2-3, Income, while n = 4 is an expense.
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

// Eight rows of the family's bill from a random place, imported as a computer imports them.
void Import(RecordStore& store, int family, std::mt19937& random, ClientLog& log)
{
    ImportPreview preview;
    preview.bills.push_back(Bill{});
    preview.person = QStringLiteral("爸爸");
    // At most 391, so the last row drawn is n = 398 and stays inside the pool.
    const int first = int(random() % (kBillPool - 8));
    for (int n = first; n < first + 8; ++n)
        preview.rows.push_back(BillRowOf(family, n));
    const Outcome<ImportMade> made = RunImport(store, preview, QDate(2024, 6, 1));
    // Fails in two ways: no result at all, or a result that reports it did not succeed. Each has
    // its own text, and both count as one failure.
    if (!made || !made->Succeeded()) {
        std::fprintf(stderr, "import: %s\n", qPrintable(made ? made->Message() : made.Reason()));
        ++log.failures;
        return;
    }
    // Eight neighbouring rows hold two or three incomes, so an import spans both kinds. The total
    // adds up what each ledger reports, not a flat eight.
    for (const LedgerOutcome& ledger : made->ledgers)
        log.imported += ledger.count;
    ++log.done[Action::Import];
}

// Browses, adds, modifies, deletes and imports at random until the run's end.
void Work(const ClientRun& run, PgConnection& connection, RecordStore& store, ClientLog& log)
{
    const Clock::time_point begin = Clock::now();
    const Clock::time_point end = begin + run.length;
    std::mt19937 random(unsigned(run.seed));
    std::vector<std::pair<qint64, qint64>> page; // id, version of the rows last browsed
    // Records the time of a change whether it succeeds, conflicts or fails. Browses and polls stay
    // out of these times.
    const auto timed = [&](auto&& change) {
        const Clock::time_point start = Clock::now();
        change();
        log.changeMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    Clock::time_point polled = Clock::now();
    qint64 seen = 0;
    while (Clock::now() < end) {
        // Checked only between actions, so polls are at least a second apart and a slow change
        // delays the next one. With no newer row the query gives back $1, which leaves seen where
        // it was; a failed poll also waits for the next second.
        if (run.notify == Notify::Poll && Clock::now() - polled >= std::chrono::seconds(1)) {
            const Outcome<PgResult> news =
                connection.Exec(QStringLiteral("SELECT coalesce(max(seq), $1) FROM qinghe.change_log WHERE seq > $1"),
                                {QString::number(seen)});
            if (news)
                seen = news->Number(0, 0);
            polled = Clock::now();
        }
        const int dice = int(random() % 100);
        // Out of 100: 50 browses, 20 adds, 15 modifies, 5 deletes and 10 imports.
        const Action action = dice < 50   ? Action::Browse
                              : dice < 70 ? Action::Add
                              : dice < 85 ? Action::Modify
                              : dice < 90 ? Action::Delete
                                          : Action::Import;
        if (action == Action::Import) {
            timed([&] { Import(store, run.family, random, log); });
            continue;
        }
        // With no rows at hand a drawn add, modify or delete turns into a browse, which also keeps
        // the modulo by page.size() below from dividing by zero.
        if (action == Action::Browse || page.empty()) {
            // Starts at a random id from 0 to kSeedRecords and takes up to 50 rows from there. A
            // failed query leaves the page empty.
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
        if (action == Action::Add) {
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
        } else if (action == Action::Modify) {
            timed([&] {
                // The row changes only if it still has the version last seen here. No row returned
                // means it was changed or deleted meanwhile, which is a conflict and not a
                // failure. The page keeps the stale version, so picking that row again conflicts
                // again until a browse replaces the page.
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
                    // Without the new version, this computer's next change to the row would
                    // conflict with its own.
                    page[pick].second = changed->Number(0, 0);
                    ++log.done[Action::Modify];
                }
            });
        } else {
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
                    // The row is gone, so it must not be picked again; erasing the last one makes
                    // the page empty and forces a browse.
                    page.erase(page.begin() + qsizetype(pick));
                    ++log.done[Action::Delete];
                }
            });
        }
    }
    // Measured rather than taken from run.length, since the last action may finish after the end.
    log.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
}

QByteArray Joined(const auto& values, const auto& text)
{
    QStringList texts;
    for (const auto& value : values)
        texts << text(value);
    return texts.join(u' ').toUtf8();
}

} // namespace

int RunClient(const ClientRun& run)
{
    PgConnection connection(run.uri);
    if (const Outcome<> connected = connection.Connected(); !connected) {
        std::fprintf(stderr, "no connection: %s\n", qPrintable(connected.Reason()));
        return 1;
    }
    const Outcome<std::unique_ptr<ServerSession>> family = OpenServerLedger(run.uri);
    if (!family) {
        std::fprintf(stderr, "no ledger: %s\n", qPrintable(family.Reason()));
        return 1;
    }
    // Declared after the session whose change route it is given, so it is destroyed first.
    RecordStore store;
    store.SetChangeRoute(&(*family)->Changes());
    // Flushed at once because a piped stdout is buffered, and whoever waits for this line would
    // otherwise not see it while getline blocks. The run starts on a line or at the end of input.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    ClientLog log;
    Work(run, connection, store, log);
    store.CloseAll();
    const QByteArray text = LogText(log);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

// The action is written as its enum number, so writer and reader need the same numbering.
// Fractions keep six significant digits: 1234.5678 ms becomes 1234.57.
QByteArray LogText(const ClientLog& log)
{
    QByteArray text;
    for (const auto& [action, count] : log.done)
        text += "done " + QByteArray::number(int(action)) + ' ' + QByteArray::number(count) + '\n';
    text += "conflicts " + QByteArray::number(log.conflicts) + "\nfailures " + QByteArray::number(log.failures) +
            "\nimported " + QByteArray::number(log.imported) + "\nseconds " + QByteArray::number(log.seconds) + '\n';
    text += "millis " + Joined(log.changeMillis, [](double v) { return QString::number(v); }) + '\n';
    text += "added " + Joined(log.added, [](qint64 v) { return QString::number(v); }) + '\n';
    text += "modified " +
            Joined(log.modified, [](const auto& v) { return QStringLiteral("%1:%2").arg(v.first).arg(v.second); }) +
            '\n';
    text += "deleted " + Joined(log.deleted, [](qint64 v) { return QString::number(v); }) + '\n';
    return text;
}

// Takes the text after the ready line, which is not a known key and would be refused. Lines may
// come in any order.
Outcome<ClientLog> ReadLog(const QByteArray& text)
{
    ClientLog log;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        QList<QByteArray> words = line.split(' ');
        const QByteArray key = words.takeFirst();
        // An empty list is printed as its key and a space, "added ", which splits into the key and
        // one empty word; left in, that word would be read as id 0.
        words.removeAll(QByteArray());
        // A counter line with the wrong number of words matches no branch and ends in the failure
        // below. A modified word such as 17:3 is read as id 17, version 3.
        if (key == "done" && words.size() == 2)
            log.done[Action(words[0].toInt())] = words[1].toLongLong();
        else if (key == "conflicts" && words.size() == 1)
            log.conflicts = words[0].toLongLong();
        else if (key == "failures" && words.size() == 1)
            log.failures = words[0].toLongLong();
        else if (key == "imported" && words.size() == 1)
            log.imported = words[0].toLongLong();
        else if (key == "seconds" && words.size() == 1)
            log.seconds = words[0].toDouble();
        else if (key == "millis")
            for (const QByteArray& word : words)
                log.changeMillis.push_back(word.toDouble());
        else if (key == "added")
            for (const QByteArray& word : words)
                log.added.insert(word.toLongLong());
        else if (key == "modified")
            for (const QByteArray& word : words)
                log.modified.emplace(word.split(':').value(0).toLongLong(), word.split(':').value(1).toLongLong());
        else if (key == "deleted")
            for (const QByteArray& word : words)
                log.deleted.insert(word.toLongLong());
        else
            return FailureReason{QStringLiteral("a line no computer prints: %1").arg(QString::fromUtf8(line))};
    }
    return log;
}
