// Times the real handlers of the real window, offscreen, over generated ledgers, beside the
// floor of the same files: one raw SQLite pass over the amounts and a sum of a plain vector.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <numeric>

#include "app/main_window.h"
#include "bench_data.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"
#include "screen/list_box.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

namespace {

// Answers Yes to every question, as a user confirming each change.
class ConfirmingDialogs final : public Dialogs {
public:
    MessageAnswer Show(const QString&, const QString&, MessageIcon, MessageButtons buttons) override
    {
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

struct Session {
    explicit Session(const QString& base) : base(base)
    {
        QDir::setCurrent(base);
        window = std::make_unique<MainWindow>(store, dialogs, SystemClock());
        window->show();
    }
    void Activate() const { QDir::setCurrent(base); }
    void Click(const char* name) const { window->findChild<QPushButton*>(QString::fromUtf8(name))->click(); }
    template <typename T> T* Find(const char* name) const { return window->findChild<T*>(QString::fromUtf8(name)); }

    QString base;
    RecordStore store;
    ConfirmingDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// Windows live until main ends them, before the application object goes.
std::map<std::pair<int, int>, std::unique_ptr<Session>>& Sessions()
{
    static std::map<std::pair<int, int>, std::unique_ptr<Session>> sessions;
    return sessions;
}

Session& SessionFor(int records, int categories = 20)
{
    auto& session = Sessions()[{records, categories}];
    if (!session)
        session = std::make_unique<Session>(PreparedBase(records, categories));
    session->Activate();
    return *session;
}

void Records(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

template <typename Action> void Time(benchmark::State& state, Action&& action)
{
    for (auto _ : state)
        action();
    state.counters["records"] = double(state.range(0));
}

void ClickBenchmark(benchmark::State& state, const char* button, const char* before = nullptr)
{
    Session& s = SessionFor(int(state.range(0)));
    if (before)
        s.Click(before);
    Time(state, [&] { s.Click(button); });
}

void EnterIncomePage(benchmark::State& state) { ClickBenchmark(state, "按钮1"); }
void EnterExpensePage(benchmark::State& state) { ClickBenchmark(state, "按钮2"); }
void Home(benchmark::State& state) { ClickBenchmark(state, "按钮17"); }
void Statistics(benchmark::State& state) { ClickBenchmark(state, "按钮3"); }
void ComputeAllTime(benchmark::State& state) { ClickBenchmark(state, "按钮16", "按钮3"); }
void ComputeMonth(benchmark::State& state) { ClickBenchmark(state, "按钮36", "按钮3"); }
void ComputeYear(benchmark::State& state) { ClickBenchmark(state, "按钮37", "按钮3"); }
void IncomePie(benchmark::State& state) { ClickBenchmark(state, "按钮26", "按钮3"); }
void ExpensePie(benchmark::State& state) { ClickBenchmark(state, "按钮27", "按钮3"); }
void YearChart(benchmark::State& state) { ClickBenchmark(state, "按钮38", "按钮3"); }
void FirstRecord(benchmark::State& state) { ClickBenchmark(state, "按钮20", "按钮1"); }
void LastRecord(benchmark::State& state) { ClickBenchmark(state, "按钮21", "按钮1"); }

void StepRecord(benchmark::State& state, const char* button, const char* restart)
{
    Session& s = SessionFor(int(state.range(0)));
    s.Click("按钮1");
    s.Click(restart);
    for (auto _ : state) {
        const qint64 number = s.store.RecordNumber();
        if (number <= 1 || number >= s.store.RecordCount()) {
            state.PauseTiming();
            s.Click(restart);
            s.Click(button == std::string_view("按钮19") ? "按钮20" : "按钮21");
            state.ResumeTiming();
        }
        s.Click(button);
    }
}
void NextRecord(benchmark::State& state) { StepRecord(state, "按钮19", "按钮20"); }
void PreviousRecord(benchmark::State& state) { StepRecord(state, "按钮18", "按钮21"); }

void SelectRow(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    s.Click("按钮1");
    auto* list = s.Find<ListBox>("收入明细超级列表框");
    int row = 0;
    Time(state, [&] {
        list->selectRow(row);
        row = (row + 1) % 10;
    });
}

void AddRecord(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    s.Click("按钮1");
    auto* amount = s.Find<QLineEdit>("进帐框");
    Time(state, [&] {
        s.Click("按钮5");
        amount->setText(QStringLiteral("250"));
        s.Click("按钮5");
    });
}

void ModifyRecord(benchmark::State& state) { ClickBenchmark(state, "按钮8", "按钮1"); }
void DeleteRecord(benchmark::State& state) { ClickBenchmark(state, "按钮7", "按钮1"); }

void Settings(benchmark::State& state)
{
    Session& s = SessionFor(10000, int(state.range(0)));
    Time(state, [&] { s.Click("按钮15"); });
}

void FloorSqliteSum(benchmark::State& state)
{
    SessionFor(int(state.range(0)));
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(LedgerPath(LedgerKind::Income)).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT \"本次进帐\" FROM \"记录\"", -1, &select, nullptr);
    Time(state, [&] {
        double sum = 0.0;
        while (sqlite3_step(select) == SQLITE_ROW)
            sum += sqlite3_column_double(select, 0);
        sqlite3_reset(select);
        benchmark::DoNotOptimize(sum);
    });
    sqlite3_finalize(select);
    sqlite3_close(db);
}

void FloorVectorSum(benchmark::State& state)
{
    std::vector<double> amounts(size_t(state.range(0)));
    std::iota(amounts.begin(), amounts.end(), 0.25);
    Time(state, [&] {
        double sum = 0.0;
        for (const double a : amounts)
            sum += a;
        benchmark::DoNotOptimize(sum);
    });
}

// Each durable change through its handler, timed one by one: the 99th percentile in ms.
void DurableChanges(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    s.Click("按钮1");
    auto* amount = s.Find<QLineEdit>("进帐框");
    std::vector<double> add, modify, remove;
    const auto timed = [](std::vector<double>& into, auto&& action) {
        const auto start = std::chrono::steady_clock::now();
        action();
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            s.Click("按钮5");
            amount->setText(QStringLiteral("88"));
            timed(add, [&] { s.Click("按钮5"); });
            timed(modify, [&] { s.Click("按钮8"); });
            timed(remove, [&] { s.Click("按钮7"); });
        }
    }
    const auto p99 = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[size_t(double(v.size() - 1) * 0.99)];
    };
    state.counters["p99_add_ms"] = p99(add);
    state.counters["p99_modify_ms"] = p99(modify);
    state.counters["p99_delete_ms"] = p99(remove);
}

} // namespace

BENCHMARK(FloorVectorSum)->Apply(Records);
BENCHMARK(FloorSqliteSum)->Apply(Records);
BENCHMARK(EnterIncomePage)->Apply(Records);
BENCHMARK(EnterExpensePage)->Apply(Records);
BENCHMARK(SelectRow)->Apply(Records);
BENCHMARK(FirstRecord)->Apply(Records);
BENCHMARK(PreviousRecord)->Apply(Records);
BENCHMARK(NextRecord)->Apply(Records);
BENCHMARK(LastRecord)->Apply(Records);
BENCHMARK(AddRecord)->Apply(Records)->Iterations(100);
BENCHMARK(ModifyRecord)->Apply(Records)->Iterations(100);
BENCHMARK(DeleteRecord)->Apply(Records)->Iterations(100);
BENCHMARK(Home)->Apply(Records);
BENCHMARK(Statistics)->Apply(Records);
BENCHMARK(ComputeAllTime)->Apply(Records);
BENCHMARK(ComputeMonth)->Apply(Records);
BENCHMARK(ComputeYear)->Apply(Records);
BENCHMARK(IncomePie)->Apply(Records);
BENCHMARK(ExpensePie)->Apply(Records);
BENCHMARK(YearChart)->Apply(Records);
BENCHMARK(Settings)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(DurableChanges)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpProgramFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Sessions().clear();
    return 0;
}
