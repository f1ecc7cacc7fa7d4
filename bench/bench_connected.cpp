// The window connected to the family server beside the same window on local files, each timed
// to the painted frame that holds the final content, over generated ledgers of N records each
// pushed to a local cluster with fsync on:
// - start-up, warm: `qinghe --server URI` on a cache already read against `qinghe` on the
//   files (bench_startup times both, from the fork to the last drawing of the window);
// - a change: an add on the income page, from the click on 保存添加 to the list painted with
//   the new record (the success box painted and answered on the way, its time not counted);
// - another computer's add: from its commit on the server to this window's income list
//   painted with the record.
// Each row prints its target beside it.
//
// bench_connected [--records N] [--runs K] [--starts S]   (100000, 30, 7)
// Needs an X display (best with a window manager) and, beside it, qinghe, bench_startup and
// bench_bare_window.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "app/server_link.h"
#include "bench_data.h"
#include "bench_session.h"
#include "ledger/ledger_page_names.h"
#include "page_actions.h"
#include "painted_frame.h"
#include "screen/fonts.h"
#include "screen/list_box.h"
#include "server/family_roles.h"
#include "server/pg_connection.h"
#include "server/push_pull.h"
#include "support/pg_cluster.h"
#include "sync/server_session.h"

namespace {

constexpr int kIncomePage = 1; // its index in the main window's page stack

[[noreturn]] void Die(const QString& why)
{
    std::fprintf(stderr, "bench_connected: %s\n", qPrintable(why));
    std::exit(1);
}

struct Figures {
    double median = 0.0;
    double max = 0.0;
};

Figures Summary(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// A copy of the generated base directory, so that the adds leave the kept one as it was.
void CopyBase(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target))
            Die(QStringLiteral("cannot copy %1").arg(path));
    }
}

int IncomeRows(Session& s)
{
    auto* list = s.Window()->findChild<ListBox*>(LedgerPageNamesOf(LedgerKind::Income).detailList);
    return list && list->model() ? list->model()->rowCount() : 0;
}

// The warm start's median of bench_startup over the program (a path it can run without
// arguments), in ms.
double WarmStart(const QString& program, int records, int starts)
{
    const QString dir = QCoreApplication::applicationDirPath();
    QProcess startup;
    startup.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startup.start(dir + QStringLiteral("/bench_startup"), {program, dir + QStringLiteral("/bench_bare_window"),
                                                           QString::number(starts), QString::number(records)});
    if (!startup.waitForFinished(-1) || startup.exitCode() != 0)
        Die(QStringLiteral("bench_startup failed on %1").arg(program));
    const QString out = QString::fromUtf8(startup.readAllStandardOutput());
    const QRegularExpressionMatch warm =
        QRegularExpression(QStringLiteral("^startup \\d+ warm ([0-9.]+)"), QRegularExpression::MultilineOption)
            .match(out);
    if (!warm.hasMatch())
        Die(QStringLiteral("no warm start in: %1").arg(out));
    return warm.captured(1).toDouble();
}

// A program bench_startup can start without arguments: `qinghe --server URI`, the connection
// string handed down in the environment.
QString ConnectedProgram(const QString& folder, const QString& uri)
{
    qputenv("QINGHE_BENCH_SERVER", uri.toUtf8());
    const QString path = folder + QStringLiteral("/qinghe-connected");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        Die(QStringLiteral("cannot write %1").arg(path));
    script.write(QStringLiteral("#!/bin/sh\nexec '%1/qinghe' --server \"$QINGHE_BENCH_SERVER\"\n")
                     .arg(QCoreApplication::applicationDirPath())
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Adds an income record of 250 on the income page: the click on 保存添加 until the list is
// painted with it.
std::vector<double> TimeAdds(Session& session, int runs)
{
    static int rowsBefore = 0;
    const PageAction add{
        "add",
        false,
        20,
        1,
        [](Session& s) {
            if (s.CurrentPage() != kIncomePage)
                s.Click("按钮1");
            rowsBefore = IncomeRows(s);
            s.Click("按钮5");
            s.Window()->findChild<QLineEdit*>(QStringLiteral("进帐框"))->setText(QStringLiteral("250"));
        },
        [](Session& s) { s.Click("按钮5"); },
        [](Session&) {},
        [](Session& s) { return IncomeRows(s) == rowsBefore + 1; }};
    std::vector<double> totals;
    for (int run = 0; run < runs; ++run) {
        const std::vector<double> segments = MeasureOnce(session, add);
        // The first segment ends with the success box painted, the second starts at its answer.
        totals.push_back(std::accumulate(segments.begin(), segments.end(), 0.0));
    }
    return totals;
}

// Another computer adds an income record on the server: its commit until this window's list is
// painted with it; beside it, until the cache's files held it (the session said so).
std::vector<double> TimeAddsElsewhere(Session& session, ServerSession& server, PgConnection& other, int runs,
                                      std::vector<double>& inCache)
{
    BenchClock::time_point cached{};
    const QMetaObject::Connection watch = QObject::connect(&server, &ServerSession::cacheChanged, [&cached] {
        if (cached == BenchClock::time_point{})
            cached = BenchClock::now();
    });
    if (session.CurrentPage() != kIncomePage)
        session.Click("按钮1");
    PaintPendingFrames();
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run) {
        const int before = IncomeRows(session);
        cached = {};
        const BenchClock::time_point start = BenchClock::now();
        if (const Outcome<PgResult> added = other.Exec(
                QStringLiteral("INSERT INTO qinghe.\"收入数据库\" (\"本次进帐\", \"进帐时间\", \"进帐人\", \"进帐项\") "
                               "VALUES ($1, '2026-12-31', '妈妈', '工资')"),
                {QString::number(run + 1)});
            !added)
            Die(added.Reason());
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(10000);
        while (IncomeRows(session) != before + 1) {
            if (!deadline.isActive())
                Die(QStringLiteral("another computer's add never showed"));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            PaintPendingFrames();
        }
        PaintPendingFrames();
        latencies.push_back(MillisecondsBetween(start, BenchClock::now()));
        inCache.push_back(MillisecondsBetween(start, cached));
    }
    QObject::disconnect(watch);
    return latencies;
}

// The floor of a connected change: one insert committed on the server alone (fsync on).
std::vector<double> TimeServerCommits(PgConnection& other, int runs)
{
    std::vector<double> commits;
    for (int run = 0; run < runs; ++run) {
        const BenchClock::time_point start = BenchClock::now();
        for (const QString& statement :
             {QStringLiteral("BEGIN"),
              QStringLiteral("INSERT INTO qinghe.\"支出数据库\" (\"本次支出\", \"支出时间\") VALUES (1, '2026-12-31')"),
              QStringLiteral("COMMIT")})
            if (const Outcome<PgResult> done = other.Exec(statement); !done)
                Die(done.Reason());
        commits.push_back(MillisecondsBetween(start, BenchClock::now()));
    }
    return commits;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe"));
    QApplication::setApplicationDisplayName(QStringLiteral("青禾账本"));
    SetUpProgramFonts();
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("records per ledger"),
                                           QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("timed changes of each kind"),
                                        QStringLiteral("K"), QStringLiteral("30"));
    const QCommandLineOption startsOption(QStringLiteral("starts"), QStringLiteral("timed starts of each kind"),
                                          QStringLiteral("S"), QStringLiteral("7"));
    parser.addOptions({recordsOption, runsOption, startsOption});
    parser.process(app);
    const int records = parser.value(recordsOption).toInt();
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int starts = std::max(1, parser.value(startsOption).toInt());

    const QString base = PreparedBase(records);
    QTemporaryDir work;
    // The cache of this run's server, for the window here and the started programs alike.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath(QStringLiteral("cache"))));
    PgCluster cluster(PgCluster::Settings{true, 20});
    const QString database = QStringLiteral("family");
    if (!cluster.Ok() || !cluster.CreateDatabase(database))
        Die(cluster.Error());
    const QString uri = cluster.Uri(database);
    if (const Outcome<QString> made = InitFamilyServer(uri); !made)
        Die(made.Reason());
    if (const Outcome<QString> pushed = PushBaseDirectory(uri, base); !pushed)
        Die(pushed.Reason());

    // bench_startup's first (cold) row makes the cache; its warm row is the one compared.
    const double localStart =
        WarmStart(QCoreApplication::applicationDirPath() + QStringLiteral("/qinghe"), records, starts);
    const double connectedStart = WarmStart(ConnectedProgram(work.path(), uri), records, starts);
    std::printf("records per ledger %d\n", records);
    std::printf("start-up warm: connected %.1f ms, local %.1f ms, %.2fx (target <= 1.2x)\n", connectedStart, localStart,
                connectedStart / localStart);
    std::fflush(stdout);

    const QString local = work.filePath(QStringLiteral("local"));
    CopyBase(base, local);
    Figures localAdd;
    {
        const std::unique_ptr<Session> session = Session::Ledger(local);
        localAdd = Summary(TimeAdds(*session, runs));
    }
    PgConnection other(uri);
    const Figures commit = Summary(TimeServerCommits(other, runs));
    const BenchClock::time_point opening = BenchClock::now();
    Outcome<std::unique_ptr<ServerSession>> server = OpenServerSession(uri);
    if (!server)
        Die(server.Reason());
    // Before the connected window's first paint, the cache's files are checked against its sidecar.
    const double cacheCheck = MillisecondsBetween(opening, BenchClock::now());
    std::printf("of which the cache's check before the first paint: %.1f ms\n", cacheCheck);
    const std::unique_ptr<Session> session = Session::Connected(local, **server);
    const Figures connectedAdd = Summary(TimeAdds(*session, runs));
    std::printf("add on the income page, median (max) of %d: connected %.1f ms (%.1f), local %.1f ms (%.1f) "
                "(target: connected <= local + 5 ms)\n",
                runs, connectedAdd.median, connectedAdd.max, localAdd.median, localAdd.max);
    std::printf("of which one insert's commit on the server alone: median %.1f ms (max %.1f)\n", commit.median,
                commit.max);
    std::vector<double> inCache;
    const Figures elsewhere = Summary(TimeAddsElsewhere(*session, **server, other, runs, inCache));
    const Figures cached = Summary(inCache);
    std::printf("another computer's add painted, of %d: median %.1f ms (target <= 200 ms), max %.1f ms "
                "(target <= 1000 ms)\n",
                runs, elsewhere.median, elsewhere.max);
    std::printf("of which until the cache held it: median %.1f ms, max %.1f ms\n", cached.median, cached.max);
    return 0;
}
