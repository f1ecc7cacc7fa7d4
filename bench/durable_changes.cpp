/*
 * Drives the income page through rounds of add, modify and delete and reduces the times to medians
 * and 99th percentiles. TimeDurableChanges clicks the page's buttons through the session and takes
 * its times from the answers that the session's dialogs log, so that log has to be cleared before
 * each measured click. RawFloor then runs the same number of inserts and deletes through SQLite's
 * own calls, on a scratch copy of the income ledger. Summarize writes both groups of figures into
 * one map.
 */
#include "durable_changes.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QWidget>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "bench_data.h"
#include "bench_session.h"
#include "painted_frame.h"
#include "store/ledger_files.h"

namespace {

// Sorts its own copy of the values, which must not be empty. For 200 values the median is index
// 100, the upper of the two middle ones, and the p99 is index 197, as 199 * 0.99 = 197.01 is cut
// to a whole number.
void Summarize(std::map<std::string, double>& into, const std::string& name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    into[name + "_median"] = values[values.size() / 2];
    into[name + "_p99"] = values[size_t(double(values.size() - 1) * 0.99)];
}

// The time from `start` to the handler's last answer (its result message).
double UntilLastTold(const BenchDialogs& dialogs, BenchClock::time_point start)
{
    return MillisecondsBetween(start, dialogs.told.back().second);
}

void RawFloor(std::map<std::string, double>& into, int count)
{
    const QString copy = BenchDataRoot() + QStringLiteral("/durable-floor.db");
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(copy);
    QFile::copy(LedgerPath(LedgerKind::Income), copy);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(copy).constData(), &db);
    // There is no explicit transaction below, so SQLite commits each insert and each delete by
    // itself.
    sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA journal_mode=TRUNCATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO \"记录\" VALUES(88,'2026-01-01','爸爸','工资','')", -1, &insert, nullptr);
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM \"记录\" WHERE rowid=?1", -1, &remove, nullptr);
    std::vector<double> inserts;
    std::vector<double> deletes;
    for (int i = 0; i < count; ++i) {
        BenchClock::time_point start = BenchClock::now();
        sqlite3_step(insert);
        sqlite3_reset(insert);
        inserts.push_back(MillisecondsBetween(start, BenchClock::now()));
        // Deletes the row just inserted, so the table keeps its size from round to round; the bind
        // stays outside both timings.
        sqlite3_bind_int64(remove, 1, sqlite3_last_insert_rowid(db));
        start = BenchClock::now();
        sqlite3_step(remove);
        sqlite3_reset(remove);
        deletes.push_back(MillisecondsBetween(start, BenchClock::now()));
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(remove);
    sqlite3_close(db);
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    Summarize(into, "floor_insert", inserts);
    Summarize(into, "floor_delete", deletes);
}

} // namespace

std::map<std::string, double> TimeDurableChanges(Session& session, int count)
{
    BenchDialogs& dialogs = session.dialogs;
    dialogs.answerAtOnce = true;
    session.Click("按钮1");
    PaintPendingFrames();
    auto* amount = session.Window()->findChild<QLineEdit*>(QStringLiteral("进帐框"));
    std::vector<double> adds;
    std::vector<double> modifies;
    std::vector<double> deletes;
    for (int i = 0; i < count; ++i) {
        // This click opens the entry form; the second click on the same button, once the amount is
        // filled in, submits it and is the one timed.
        session.Click("按钮5");
        amount->setText(QStringLiteral("88"));
        dialogs.told.clear();
        BenchClock::time_point start = BenchClock::now();
        session.Click("按钮5");
        adds.push_back(UntilLastTold(dialogs, start));
        // Moves to the last record, the one just added. Modify comes before delete because both
        // work on it, and the round leaves as many records as it found.
        session.Click("按钮21");
        for (auto [button, into] : {std::pair{"按钮8", &modifies}, std::pair{"按钮7", &deletes}}) {
            dialogs.told.clear();
            session.Click(button);
            // From the answer to the question until the result is told.
            into->push_back(UntilLastTold(dialogs, dialogs.told.front().second));
        }
    }
    PaintPendingFrames();
    dialogs.answerAtOnce = false;
    std::map<std::string, double> figures;
    Summarize(figures, "add", adds);
    Summarize(figures, "modify", modifies);
    Summarize(figures, "delete", deletes);
    RawFloor(figures, count);
    return figures;
}
