// Times the find window over generated ledgers: opening it, a filter change, a text search, a
// sort, both reports, and the CSV and xlsx exports, each until the window has painted the
// result on the display (offscreen when there is none). The ledger pages are entered first, as
// a user comes to the window from them.
//
// bench_find [benchmark flags]; bench_find --memory=N: the resident memory once the window is
// open over N records per ledger and its peak after each of its actions, in kB.

#include <QApplication>
#include <QBarSet>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "app/main_window.h"
#include "bench_data.h"
#include "find/export_file.h"
#include "find_window/find_model.h"
#include "find_window/find_reports.h"
#include "find_window/find_window.h"
#include "painted_frame.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"

namespace {

class SilentDialogs final : public Dialogs {
public:
    MessageAnswer Show(const QString&, const QString&, MessageIcon, MessageButtons buttons) override
    {
        return buttons != MessageButtons::Ok ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

struct Session {
    explicit Session(const QString& base) : base(base)
    {
        QDir::setCurrent(base);
        window = std::make_unique<MainWindow>(store, dialogs, SystemClock());
        window->show();
        WaitUntilPainted(window.get());
        window->ReadLedgersInBackground(); // as the program does once its window is up
        for (const char* button : {"按钮1", "按钮2"})
            window->findChild<QPushButton*>(QString::fromUtf8(button))->click();
        PaintPendingFrames();
    }
    FindWindow& Find() { return *window->findChild<FindWindow*>(); }
    template <typename T> T* Control(const char* name) { return Find().findChild<T*>(QString::fromUtf8(name)); }
    // Until the result is on screen: posted events handled, among them the window's requests
    // to paint what changed, and the display has drawn it.
    void Painted() { PaintPendingFrames(); }
    void Opened() { WaitUntilPainted(&Find()); }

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

Session& SessionFor(int records)
{
    auto& session = Sessions()[records];
    if (!session)
        session = std::make_unique<Session>(PreparedBase(records));
    QDir::setCurrent(session->base);
    session->window->OpenFindWindow();
    session->Opened();
    return *session;
}

void Records(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

void Counters(benchmark::State& state, Session& s)
{
    state.counters["records"] = double(state.range(0));
    state.counters["rows"] = double(s.Find().Model().rowCount());
}

// The first opening takes the columns from the store's tables; later ones reuse them.
void OpenFirst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Sessions().erase(int(state.range(0)));
        auto session = std::make_unique<Session>(PreparedBase(int(state.range(0))));
        state.ResumeTiming();
        session->window->OpenFindWindow();
        session->Opened();
        state.PauseTiming();
        Sessions()[int(state.range(0))] = std::move(session);
        state.ResumeTiming();
    }
    state.counters["records"] = double(state.range(0));
}

// A fresh window's find window opened (untimed), then its first use of `act` until the painted
// frame holds its final content: the first text search (the rows found and their sums), the
// first sort (the rows in the new order), the first look at the reports tab (the category table
// and the month bars). Whatever the window made beforehand on its threads is waited for by the
// action itself, so the frame painted once the events are handled is the final one; `shown`
// checks it (untimed) and the row fails when it does not hold.
template <typename Act, typename Shown> void FirstUse(benchmark::State& state, Act act, Shown shown)
{
    for (auto _ : state) {
        state.PauseTiming();
        Sessions().erase(int(state.range(0)));
        auto session = std::make_unique<Session>(PreparedBase(int(state.range(0))));
        session->window->OpenFindWindow();
        session->Opened();
        state.ResumeTiming();
        act(*session);
        session->Painted();
        state.PauseTiming();
        if (!shown(*session))
            state.SkipWithError("the first use did not show its final content");
        Sessions()[int(state.range(0))] = std::move(session);
        state.ResumeTiming();
    }
    state.counters["records"] = double(state.range(0));
}

void FirstSearch(benchmark::State& state)
{
    FirstUse(
        state, [](Session& s) { s.Control<QLineEdit>("文字框")->setText(QStringLiteral("买")); },
        [](Session& s) {
            const int rows = s.Find().Model().rowCount();
            return rows > 0 && rows < 2 * int(s.Find().Model().Data()->Ledger(LedgerKind::Income).Count()) &&
                   s.Control<QLabel>("笔数标签")->text() == QStringLiteral("共 %1 笔").arg(rows);
        });
    SessionFor(int(state.range(0))).Control<QLineEdit>("文字框")->clear();
}

void FirstSort(benchmark::State& state)
{
    FirstUse(
        state,
        [](Session& s) { s.Control<QTableView>("结果表")->sortByColumn(int(FindColumn::Amount), Qt::AscendingOrder); },
        [](Session& s) {
            const FindModel& model = s.Find().Model();
            const auto amount = [&](int row) {
                const RowRef ref = model.RowAt(row);
                return model.Data()->Ledger(ref.Kind()).Amount(ref.Index());
            };
            return model.rowCount() > 1 && amount(0) <= amount(model.rowCount() / 2) &&
                   amount(model.rowCount() / 2) <= amount(model.rowCount() - 1);
        });
    SessionFor(int(state.range(0)))
        .Control<QTableView>("结果表")
        ->sortByColumn(int(FindColumn::Date), Qt::AscendingOrder);
}

void FirstReportsTab(benchmark::State& state)
{
    FirstUse(
        state, [](Session& s) { s.Control<QTabWidget>("页签")->setCurrentIndex(1); },
        [](Session& s) {
            return s.Control<QTableWidget>("类别表")->rowCount() > 0 && s.Find().Reports().IncomeBars()->count() > 0;
        });
    SessionFor(int(state.range(0))).Control<QTabWidget>("页签")->setCurrentIndex(0);
}

// The reports tab again, from the records tab (untimed).
void ReportsTabAgain(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    auto* tabs = s.Control<QTabWidget>("页签");
    tabs->setCurrentIndex(1);
    s.Painted();
    for (auto _ : state) {
        state.PauseTiming();
        tabs->setCurrentIndex(0);
        s.Painted();
        state.ResumeTiming();
        tabs->setCurrentIndex(1);
        s.Painted();
    }
    tabs->setCurrentIndex(0);
    Counters(state, s);
}

void OpenAgain(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        s.Find().hide();
        s.Painted();
        state.ResumeTiming();
        s.window->OpenFindWindow();
        s.Opened();
    }
    Counters(state, s);
}

void ChangePerson(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    auto* person = s.Control<QComboBox>("成员框");
    int pick = 0;
    for (auto _ : state) {
        pick = pick == 2 ? 0 : 2;
        person->setCurrentIndex(pick);
        s.Painted();
    }
    person->setCurrentIndex(0);
    Counters(state, s);
}

void TypeText(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    auto* text = s.Control<QLineEdit>("文字框");
    text->setText(QStringLiteral("买")); // the notes are read once, on the first search
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        text->setText(longer ? QStringLiteral("买菜") : QStringLiteral("买"));
        s.Painted();
    }
    Counters(state, s);
    text->clear();
}

void SortByAmount(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    auto* table = s.Control<QTableView>("结果表");
    bool up = false;
    for (auto _ : state) {
        up = !up;
        table->sortByColumn(int(FindColumn::Amount), up ? Qt::AscendingOrder : Qt::DescendingOrder);
        s.Painted();
    }
    Counters(state, s);
    table->sortByColumn(int(FindColumn::Date), Qt::AscendingOrder);
}

void CategoryReport(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    s.Control<QTabWidget>("页签")->setCurrentIndex(1);
    auto* kind = s.Control<QComboBox>("报表账本框");
    for (auto _ : state) {
        kind->setCurrentIndex(1 - kind->currentIndex());
        s.Painted();
    }
    s.Control<QTabWidget>("页签")->setCurrentIndex(0);
    Counters(state, s);
}

// A filter change on the reports tab: the result, the sums and both reports, all 120 months.
void MonthReport(benchmark::State& state)
{
    Session& s = SessionFor(int(state.range(0)));
    s.Control<QTabWidget>("页签")->setCurrentIndex(1);
    auto* ledger = s.Control<QComboBox>("账本框");
    for (auto _ : state) {
        ledger->setCurrentIndex(ledger->currentIndex() == 0 ? 2 : 0);
        s.Painted();
    }
    ledger->setCurrentIndex(0);
    s.Control<QTabWidget>("页签")->setCurrentIndex(0);
    Counters(state, s);
}

void Export(benchmark::State& state, const char* name)
{
    Session& s = SessionFor(int(state.range(0)));
    s.Control<QComboBox>("账本框")->setCurrentIndex(1); // one ledger: range(0) records
    const QString path = QDir::temp().filePath(QString::fromUtf8(name));
    for (auto _ : state)
        if (!ExportRows(*s.Find().Model().Data(), s.Find().Model().Rows(), path))
            state.SkipWithError("export failed");
    Counters(state, s);
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    QFile::remove(path);
    s.Control<QComboBox>("账本框")->setCurrentIndex(0);
}
void ExportCsv(benchmark::State& state) { Export(state, "bench_find.csv"); }
void ExportXlsx(benchmark::State& state) { Export(state, "bench_find.xlsx"); }

long StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toLong();
    return 0;
}
long PeakMemoryKb() { return StatusKb("VmHWM:"); }

// Prints "find_memory N RESIDENT_KB PEAK_KB": resident once the window is open, and the peak
// after a filter change, a text search, a sort and both reports (the exports not included).
int MeasureMemory(int records)
{
    Session& s = SessionFor(records);
    const long resident = StatusKb("VmRSS:");
    s.Control<QComboBox>("成员框")->setCurrentIndex(2);
    s.Painted();
    s.Control<QLineEdit>("文字框")->setText(QStringLiteral("买"));
    s.Painted();
    s.Control<QLineEdit>("文字框")->clear();
    s.Control<QComboBox>("成员框")->setCurrentIndex(0);
    s.Control<QTableView>("结果表")->sortByColumn(int(FindColumn::Amount), Qt::DescendingOrder);
    s.Painted();
    s.Control<QTabWidget>("页签")->setCurrentIndex(1);
    s.Painted();
    s.Control<QComboBox>("账本框")->setCurrentIndex(2);
    s.Painted();
    std::printf("find_memory %d %ld %ld\n", records, resident, PeakMemoryKb());
    return 0;
}

} // namespace

BENCHMARK(OpenFirst)->Apply(Records)->Iterations(1);
BENCHMARK(OpenAgain)->Apply(Records);
BENCHMARK(FirstSearch)->Apply(Records)->Iterations(3);
BENCHMARK(FirstSort)->Apply(Records)->Iterations(3);
BENCHMARK(FirstReportsTab)->Apply(Records)->Iterations(3);
BENCHMARK(ReportsTabAgain)->Apply(Records);
BENCHMARK(ChangePerson)->Apply(Records);
BENCHMARK(TypeText)->Apply(Records);
BENCHMARK(SortByAmount)->Apply(Records);
BENCHMARK(CategoryReport)->Apply(Records);
BENCHMARK(MonthReport)->Apply(Records);
BENCHMARK(ExportCsv)->Apply(Records)->Iterations(1);
BENCHMARK(ExportXlsx)->Apply(Records)->Iterations(1);

// --screenshots=DIR: saves both tabs of the window over the 100,000-record pair instead.
int SaveScreenshots(const QString& directory)
{
    QDir().mkpath(directory);
    Session& s = SessionFor(100000);
    s.Find().resize(1200, 760);
    s.Control<QComboBox>("期间框")->setCurrentIndex(3); // 去年: the generated dates end in 2025
    emit s.Control<QComboBox>("期间框")->activated(3);
    s.Control<QLineEdit>("文字框")->setText(QStringLiteral("买菜"));
    s.Painted();
    bool saved = s.Find().grab().save(directory + QStringLiteral("/find_tab.png"));
    s.Control<QLineEdit>("文字框")->clear();
    s.Control<QTabWidget>("页签")->setCurrentIndex(1);
    s.Painted();
    saved = s.Find().grab().save(directory + QStringLiteral("/reports_tab.png")) && saved;
    return saved ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no display: frames are painted into memory
    QApplication app(argc, argv);
    SetUpProgramFonts();
    if (argc == 2 && QByteArray(argv[1]).startsWith("--memory=")) {
        const int status = MeasureMemory(std::atoi(argv[1] + 9));
        Sessions().clear();
        return status;
    }
    if (argc == 2 && QByteArray(argv[1]).startsWith("--screenshots=")) {
        const int status = SaveScreenshots(QString::fromLocal8Bit(argv[1] + 14));
        Sessions().clear();
        return status;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak resident memory (VmHWM): %.1f MB\n", double(PeakMemoryKb()) / 1024.0);
    Sessions().clear();
    return 0;
}
