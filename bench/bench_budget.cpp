// Times the budget window over generated ledgers (opening it and changing its month, each until
// the window is painted) and what the check for due recurring entries adds to start-up. The
// expense page is entered first, as after start-up the ledgers are read.

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "app/main_window.h"
#include "bench_data.h"
#include "budget/budget_file.h"
#include "budget/budget_reading.h"
#include "budget_window/budget_window.h"
#include "painted_frame.h"
#include "recurring/recurring_file.h"
#include "recurring_window/due_check.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"
#include "store/record_store.h"

namespace {

class SilentDialogs final : public Dialogs {
public:
    MessageAnswer Show(const QString&, const QString&, MessageIcon, MessageButtons buttons) override
    {
        return buttons != MessageButtons::Ok ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

// Budgets for every expense category this month and last, all expenses too, and a rollover chain
// over the last two years for one category.
Outcome<> SetBudgets(const QString& base)
{
    QDir::setCurrent(base);
    QFile::remove(BudgetPath());
    RecordStore store;
    QStringList categories;
    if (OpenAlone(store, CategoryPath(LedgerKind::Expense)))
        store.Scan([&](const RecordView& r) { categories << r.Text(FilesOf(LedgerKind::Expense).categoryField); });
    store.CloseAll();
    const BudgetMonth now = BudgetMonth::Of(QDate::currentDate());
    for (const QString& category : categories) {
        if (Outcome<> set = SetBudget(store, category, now, 500); !set)
            return set;
        if (Outcome<> set = SetBudget(store, category, now.Previous(), 500); !set)
            return set;
    }
    if (Outcome<> set = SetBudget(store, QString(), now, 10000); !set || categories.isEmpty())
        return set;
    if (Outcome<> set = SetBudget(store, categories.front(), BudgetMonth{now.key - 24}, 400); !set)
        return set;
    return SetRollover(store, categories.front(), true);
}

// Twenty monthly rules, each run every month of the last two years: nothing due today.
Outcome<> SetRules(const QString& base)
{
    QDir::setCurrent(base);
    QFile::remove(RecurringPath());
    RecordStore store;
    const QDate today = QDate::currentDate();
    std::vector<OccurrenceChoice> skipped;
    for (int i = 0; i < 20; ++i) {
        RecurringRule rule;
        rule.ledger = i % 2 ? LedgerKind::Income : LedgerKind::Expense;
        rule.amount = 100 + i;
        rule.person = Persons()[i % 3];
        rule.category = QStringLiteral("周期%1").arg(i);
        rule.every = Repeat::Month;
        rule.first = QDate(today.year() - 2, today.month(), 1);
        const Outcome<qint64> added = AddRule(store, rule);
        if (!added)
            return FailureReason{added.Reason()};
        rule.id = *added;
        for (const QDate& date : rule.DatesBetween(QDate(), today))
            skipped.push_back({{rule, date}, false});
    }
    if (const Outcome<HandledOccurrences> handled = HandleOccurrences(store, skipped, today); !handled)
        return FailureReason{handled.Reason()};
    return {};
}

struct Session {
    explicit Session(const QString& base) : base(base)
    {
        QDir::setCurrent(base);
        window = std::make_unique<MainWindow>(store, dialogs, SystemClock());
        window->show();
        WaitUntilPainted(window.get());
        window->findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
        PaintPendingFrames();
    }
    QString base;
    RecordStore store;
    SilentDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

std::map<int, std::unique_ptr<Session>>& Sessions()
{
    static std::map<int, std::unique_ptr<Session>> sessions;
    return sessions;
}

QString BaseFor(int records)
{
    static std::map<int, QString> bases;
    QString& base = bases[records];
    if (base.isEmpty()) {
        base = PreparedBase(records);
        Outcome<> prepared = SetBudgets(base);
        if (prepared)
            prepared = SetRules(base);
        if (!prepared) {
            std::fprintf(stderr, "cannot prepare the budgets and rules: %s\n", qPrintable(prepared.Reason()));
            std::exit(1);
        }
    }
    return base;
}

Session& SessionFor(int records)
{
    auto& session = Sessions()[records];
    if (!session)
        session = std::make_unique<Session>(BaseFor(records));
    QDir::setCurrent(session->base);
    return *session;
}

void Records(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

void OpenFirst(benchmark::State& state)
{
    const int records = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Sessions().erase(records);
        Session& s = SessionFor(records);
        state.ResumeTiming();
        BudgetWindow& budget = s.window->OpenBudgetWindow();
        WaitUntilPainted(&budget);
    }
    state.counters["records"] = records;
}

void OpenAgain(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    WaitUntilPainted(&s.window->OpenBudgetWindow());
    for (auto _ : state) {
        state.PauseTiming();
        s.window->OpenBudgetWindow().hide();
        PaintPendingFrames();
        state.ResumeTiming();
        WaitUntilPainted(&s.window->OpenBudgetWindow());
    }
    state.counters["records"] = double(state.range(0));
}

void ChangeMonth(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    BudgetWindow& budget = s.window->OpenBudgetWindow();
    WaitUntilPainted(&budget);
    auto* month = budget.findChild<QDateEdit*>(QStringLiteral("月份框"));
    const QDate now = month->date();
    bool back = false;
    for (auto _ : state) {
        back = !back;
        month->setDate(back ? now.addMonths(-1) : now);
        PaintPendingFrames();
    }
    state.counters["records"] = double(state.range(0));
}

// The figures alone, as the window asks for them: the budget file, the category list and the
// one pass over the expense ledger's in-memory columns.
void FiguresOnly(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    const BudgetMonth month = BudgetMonth::Of(QDate::currentDate());
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBudgetFigures(s.store, month));
    state.counters["records"] = double(state.range(0));
}

// What start-up spends on the due check once the window is painted: reading the rules and the
// log (20 rules, 24 months of occurrences each) and finding nothing due.
void DueCheckAtStart(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    for (auto _ : state) {
        s.window->Due().CheckNow();
        PaintPendingFrames();
    }
    if (s.window->Due().Dialog())
        state.SkipWithError("something was due");
    state.counters["records"] = double(state.range(0));
}

// The floor of a painted frame with nothing changed.
void FloorIdleFrame(benchmark::State& state)
{
    Session& s = SessionFor(10000);
    for (auto _ : state)
        PaintPendingFrames();
    (void)s;
}

// The floor of opening a window: a plain window of the budget window's size, shown until painted.
void FloorBareWindowShown(benchmark::State& state)
{
    QWidget bare(nullptr, Qt::Window);
    bare.resize(560, 420);
    for (auto _ : state) {
        state.PauseTiming();
        bare.hide();
        PaintPendingFrames();
        state.ResumeTiming();
        bare.show();
        WaitUntilPainted(&bare);
    }
}

} // namespace

BENCHMARK(FloorBareWindowShown)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(FloorIdleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenFirst)->Apply(Records)->Iterations(5);
BENCHMARK(OpenAgain)->Apply(Records)->Iterations(15);
BENCHMARK(ChangeMonth)->Apply(Records)->Iterations(15);
BENCHMARK(FiguresOnly)->Apply(Records)->Iterations(15);
BENCHMARK(DueCheckAtStart)->Apply(Records)->Iterations(15);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpProgramFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Sessions().clear();
    benchmark::Shutdown();
    return 0;
}
