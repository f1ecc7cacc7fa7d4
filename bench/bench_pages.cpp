// Times what a user sees: every page action of the real window on the X display, from the
// click to the painted frame that shows its result (changes: until each message box is
// painted), coming from the page a user comes from; first use in a fresh process apart from
// repeated use. Beside them the floors: the bare window's page switch and message box, one raw
// SQLite pass over the amounts and the sum of a plain vector, and a raw durable SQLite insert.
//
// bench_pages [benchmark flags]: the table's rows (QINGHE_BENCH_SIZES, e.g. "10000,100000").
// bench_pages --first-use=ACTION --records=N [--repeat=K]: one fresh process's first use, then
// K repeated uses (used by the rows above). --note=CHARS: over a ledger of one record whose note
// has CHARS characters (the bare note box: a text of that length). --after-paint=MS: the first
// use comes MS milliseconds after the window's first paint (the events of the time between are
// handled, as when a user waits), not at once. Every click is timed until the painted frame
// holds its final content (the records, the figures, the chart's data).

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_session.h"
#include "durable_changes.h"
#include "page_actions.h"
#include "painted_frame.h"
#include "screen/fonts.h"
#include "store/ledger_files.h"

namespace {

int EnvironmentNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

std::vector<int> Sizes()
{
    const QByteArray configured = qgetenv("QINGHE_BENCH_SIZES");
    std::vector<int> sizes;
    for (const QByteArray& size : (configured.isEmpty() ? QByteArray("10000,100000,1000000") : configured).split(','))
        sizes.push_back(size.toInt());
    return sizes;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A row's name, "first/income_entry" (built as a QString: GCC 12 warns wrongly on std::string +).
std::string RowName(const char* kind, const std::string& id)
{
    return QStringLiteral("%1/%2").arg(QLatin1String(kind), QString::fromStdString(id)).toStdString();
}

std::unique_ptr<Session>& CurrentSession()
{
    static std::unique_ptr<Session> session;
    return session;
}

// One window at a time: the bare window, or the program over one base directory.
Session& SessionFor(const QString& base)
{
    static QString current;
    std::unique_ptr<Session>& session = CurrentSession();
    if (!session || current != base) {
        session.reset();
        session = base.isEmpty() ? Session::Bare() : Session::Ledger(base);
        current = base;
    }
    session->Activate();
    return *session;
}

QString BaseFor(const PageAction& action, int records)
{
    return action.bare ? QString() : PreparedBase(records, action.categories);
}

// An action timed only as the first click soon after start-up.
bool OnlySoonAfterStart(const PageAction& action) { return action.id == "income_entry_at_start"; }

void SetSegmentCounters(benchmark::State& state, const std::vector<std::vector<double>>& samples)
{
    if (samples.empty())
        return;
    for (size_t segment = 0; segment < samples.front().size(); ++segment) {
        std::vector<double> values;
        for (const auto& sample : samples)
            values.push_back(sample[segment]);
        state.counters[QStringLiteral("s%1").arg(segment).toStdString()] = Median(values);
    }
    state.counters["uses"] = double(samples.size());
}

// Repeated use in this process: one untimed use first, so that none of the rows is a first use.
void RepeatedUse(benchmark::State& state, const PageAction* action, int records)
{
    Session& session = SessionFor(BaseFor(*action, records));
    MeasureOnce(session, *action);
    std::vector<std::vector<double>> samples;
    for (auto _ : state) {
        samples.push_back(MeasureOnce(session, *action));
        state.SetIterationTime(std::accumulate(samples.back().begin(), samples.back().end(), 0.0) / 1000.0);
    }
    SetSegmentCounters(state, samples);
}

// Runs this program as a fresh process for one first use; false when it did not end in time.
bool RunChild(const QStringList& arguments, std::vector<std::vector<double>>& first,
              std::vector<std::vector<double>>& repeated)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(EnvironmentNumber("QINGHE_BENCH_TIMEOUT", 60) * 1000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        QList<QByteArray> words = line.split(' ');
        if (words.size() < 2)
            continue;
        std::vector<double> segments;
        for (qsizetype i = 1; i < words.size(); ++i)
            segments.push_back(words[i].toDouble());
        (words[0] == "first" ? first : repeated).push_back(segments);
    }
    return !first.empty();
}

void FirstUse(benchmark::State& state, const QStringList& arguments, int runs)
{
    std::vector<std::vector<double>> first;
    std::vector<std::vector<double>> repeated;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            if (!RunChild(arguments, first, repeated)) {
                state.counters["timed_out_s"] = EnvironmentNumber("QINGHE_BENCH_TIMEOUT", 60);
                break;
            }
        }
        std::vector<double> firstClicks;
        for (const auto& sample : first)
            firstClicks.push_back(sample[0]);
        state.SetIterationTime(Median(firstClicks) / 1000.0);
    }
    SetSegmentCounters(state, first);
    if (!repeated.empty()) {
        std::vector<double> medians;
        for (const auto& sample : repeated)
            medians.push_back(sample[0]);
        state.counters["repeated_s0"] = Median(medians);
    }
}

// The first clicks after start-up come after an earlier session, whose end left each ledger's
// summary holding for it, as the program's end does.
void SoonAfterStart(benchmark::State& state, const QStringList& arguments, int runs, int records)
{
    const QString previous = QDir::currentPath();
    if (QDir::setCurrent(PreparedBase(records, 20))) {
        RecordStore store;
        for (const LedgerKind kind : kLedgerKinds)
            (void)store.Snapshot(LedgerPath(kind), LedgerLayout(kind)); // a ledger refused has no summary
        store.KeepSummaries();
        QDir::setCurrent(previous);
    }
    FirstUse(state, arguments, runs);
}

void FloorVectorSum(benchmark::State& state)
{
    std::vector<double> amounts(size_t(state.range(0)));
    std::iota(amounts.begin(), amounts.end(), 0.25);
    for (auto _ : state) {
        double sum = 0.0;
        for (const double a : amounts)
            sum += a;
        benchmark::DoNotOptimize(sum);
    }
}

void FloorSqlitePass(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(PreparedBase(int(state.range(0))) + QStringLiteral("/data/") +
                                              FilesOf(LedgerKind::Income).ledgerFile);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT \"本次进帐\" FROM \"记录\"", -1, &select, nullptr);
    for (auto _ : state) {
        double sum = 0.0;
        while (sqlite3_step(select) == SQLITE_ROW)
            sum += sqlite3_column_double(select, 0);
        sqlite3_reset(select);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
}

void Durable(benchmark::State& state)
{
    Session& session = SessionFor(PreparedBase(int(state.range(0))));
    for (auto _ : state)
        for (const auto& [name, value] : TimeDurableChanges(session, EnvironmentNumber("QINGHE_BENCH_DURABLE", 200)))
            state.counters[name] = value;
}

// The child's side of a first use: prints "first S0 S1 ..." and K lines "repeated S0 ...".
int FirstUseChild(const std::string& id, int records, int noteCharacters, int repeat, int afterPaintMs)
{
    const PageAction* action = FindPageAction(id);
    if (!action) {
        std::fprintf(stderr, "bench_pages: no action %s\n", id.c_str());
        return 2;
    }
    if (noteCharacters > 0)
        Session::SetBareNote(GeneratedNote(noteCharacters));
    const QString base =
        noteCharacters > 0 && !action->bare ? PreparedLongNoteBase(noteCharacters) : BaseFor(*action, records);
    Session& session = SessionFor(base);
    const BenchClock::time_point painted = BenchClock::now(); // the window has just been painted
    if (afterPaintMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(std::max(0, afterPaintMs - int(MillisecondsBetween(painted, BenchClock::now()))),
                           Qt::PreciseTimer, &wait, &QEventLoop::quit);
        wait.exec();
    }
    for (int use = 0; use <= repeat; ++use) {
        std::printf("%s", use == 0 ? "first" : "repeated");
        for (const double ms : MeasureOnce(session, *action))
            std::printf(" %.3f", ms);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}

void RegisterAll()
{
    const std::vector<int> sizes = Sizes();
    const int iterations = EnvironmentNumber("QINGHE_BENCH_ITERATIONS", 15);
    const int firstRuns = EnvironmentNumber("QINGHE_BENCH_FIRST_RUNS", 5);
    for (const int records : sizes) {
        benchmark::RegisterBenchmark("floor/vector_sum", FloorVectorSum)->Arg(records)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("floor/sqlite_pass", FloorSqlitePass)->Arg(records)->Unit(benchmark::kMillisecond);
    }
    for (const PageAction& action : PageActions()) {
        if (!action.bare || action.id == "bare_note_box")
            continue;
        benchmark::RegisterBenchmark(RowName("repeated", action.id).c_str(), RepeatedUse, &action, 0)
            ->Arg(0)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Repetitions(1);
        const QStringList arguments{QStringLiteral("--first-use=%1").arg(QString::fromStdString(action.id))};
        benchmark::RegisterBenchmark(RowName("first", action.id).c_str(), FirstUse, arguments, firstRuns)
            ->Arg(0)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(1);
    }
    for (const int records : sizes) {
        for (const PageAction& action : PageActions()) {
            if (action.bare || (action.categories != 20 && records != 10000) || OnlySoonAfterStart(action))
                continue;
            benchmark::RegisterBenchmark(RowName("repeated", action.id).c_str(), RepeatedUse, &action, records)
                ->Arg(records)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(iterations)
                ->Repetitions(1);
        }
        for (const PageAction& action : PageActions()) {
            if (action.bare || (action.categories != 20 && records != 10000) || OnlySoonAfterStart(action))
                continue;
            const QStringList arguments{QStringLiteral("--first-use=%1").arg(QString::fromStdString(action.id)),
                                        QStringLiteral("--records=%1").arg(records)};
            benchmark::RegisterBenchmark(RowName("first", action.id).c_str(), FirstUse, arguments, firstRuns)
                ->Arg(records)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(1);
        }
        // The first click soon after start-up, while the records may still be being read in the
        // background: 收入, 计算, a pie and the year chart, 0 to 600 ms after the first paint.
        for (const char* id : {"income_entry_at_start", "compute_all_time", "income_pie", "year_chart"}) {
            for (const int afterPaint : {0, 100, 300, 600}) {
                const QStringList arguments{QStringLiteral("--first-use=%1").arg(QLatin1String(id)),
                                            QStringLiteral("--records=%1").arg(records),
                                            QStringLiteral("--after-paint=%1").arg(afterPaint)};
                benchmark::RegisterBenchmark(
                    RowName("soon", QStringLiteral("%1_%2").arg(QLatin1String(id)).arg(afterPaint).toStdString())
                        .c_str(),
                    SoonAfterStart, arguments, firstRuns, records)
                    ->Arg(records)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Repetitions(1);
            }
        }
        if (records == 100000)
            benchmark::RegisterBenchmark("durable/changes", Durable)
                ->Arg(records)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(1);
    }
    // 收入 over one record whose note is short, 100,000 characters, or 10 MB of text, beside a
    // plain note box given the same text; the longest, which takes seconds, once.
    const int tenMegabytes = 10 * 1024 * 1024 / 3;
    for (const int characters : {20, 100000, tenMegabytes}) {
        PreparedLongNoteBase(characters);
        for (const char* id : {"income_entry", "bare_note_box"}) {
            const QStringList arguments{QStringLiteral("--first-use=%1").arg(QLatin1String(id)),
                                        QStringLiteral("--note=%1").arg(characters), QStringLiteral("--repeat=2")};
            benchmark::RegisterBenchmark(RowName("note", id).c_str(), FirstUse, arguments,
                                         characters == tenMegabytes ? 1 : 3)
                ->Arg(characters)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(1);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no display: frames are painted into memory
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe"));
    QApplication::setApplicationDisplayName(QStringLiteral("青禾账本"));
    SetUpProgramFonts();

    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos)
            options[argument.substr(2, equals - 2)] = argument.substr(equals + 1);
    }
    if (options.count("first-use")) {
        const int status = FirstUseChild(options["first-use"], std::atoi(options["records"].c_str()),
                                         std::atoi(options["note"].c_str()), std::atoi(options["repeat"].c_str()),
                                         std::atoi(options["after-paint"].c_str()));
        CurrentSession().reset(); // its window goes before the application does
        return status;
    }

    benchmark::Initialize(&argc, argv);
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CurrentSession().reset();
    return 0;
}
