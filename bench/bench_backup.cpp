// Times the day's automatic backup over generated ledgers beside its floor (the two ledger
// files' bytes read, written and synced), and the first click after start-up with the day's
// backup running beside it against the same click alone, to the painted frame.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>

#include "app/main_window.h"
#include "backup/daily_backup.h"
#include "backup_window/backup_actions.h"
#include "bench_data.h"
#include "screen/dialogs.h"
#include "screen/fonts.h"
#include "store/record_store.h"

namespace {

// A message box would wait for an answer nobody gives in an unattended run, so Show returns Ok at
// once.
class NoDialogs final : public Dialogs {
public:
    MessageAnswer Show(const QString&, const QString&, MessageIcon, MessageButtons) override
    {
        return MessageAnswer::Ok;
    }
};

// A folder that is not there counts as removed, so this also works before the first backup.
void RemoveBackups(const QString& base) { QDir(BackupFolderOf(base)).removeRecursively(); }

void DailyBackup(benchmark::State& state)
{
    const QString base = PreparedBase(int(state.range(0)));
    for (auto _ : state) {
        // RunDailyBackup has to find no backup of the day, so the previous round's folder goes
        // first, with the clock stopped.
        state.PauseTiming();
        RemoveBackups(base);
        state.ResumeTiming();
        const Outcome<DailyDone> done = RunDailyBackup(base, QDateTime::currentDateTime());
        // A round that made nothing would look very fast, so it is reported as an error instead of
        // a time.
        if (!done || done->kind != DailyKind::Made)
            state.SkipWithError(done ? "no backup made" : qPrintable(done.Reason()));
    }
    // The base directory is kept between runs, so the last round's backup must not stay in it.
    RemoveBackups(base);
    state.counters["records"] = double(state.range(0));
}

// The floor: the ledgers' bytes copied and synced, without the online copy or any check.
void FloorByteCopy(benchmark::State& state)
{
    const QString base = PreparedBase(int(state.range(0)));
    const QString target = base + QStringLiteral("/floor-copy");
    for (auto _ : state) {
        // Both ledgers go to the same target, the second truncating the first, in pieces of 1 MiB
        // (1 << 20 bytes).
        for (const LedgerKind kind : kLedgerKinds) {
            QFile in(base + QStringLiteral("/data/") + FilesOf(kind).ledgerFile);
            QFile out(target);
            in.open(QIODevice::ReadOnly);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            while (!in.atEnd())
                out.write(in.read(1 << 20));
            // fsync reaches only what the kernel already has, so QFile's own buffer must be
            // flushed first.
            out.flush();
            ::fsync(out.handle());
        }
    }
    QFile::remove(target);
    state.counters["records"] = double(state.range(0));
}

// A window just shown; the first click enters the income page, timed to its painted frame.
void FirstClick(benchmark::State& state, bool withDailyBackup)
{
    const QString base = PreparedBase(int(state.range(0)));
    // Neither the store nor the window is given the base, so the working directory has to select
    // it.
    QDir::setCurrent(base);
    for (auto _ : state) {
        state.PauseTiming();
        RemoveBackups(base);
        // Declared before the window that is given them, the store and the dialogs are destroyed
        // after it.
        RecordStore store;
        NoDialogs dialogs;
        MainWindow window(store, dialogs, SystemClock());
        window.show();
        QCoreApplication::processEvents();
        window.findChild<QPushButton*>(QStringLiteral("按钮17"))->click();
        window.repaint();
        // Started with the clock stopped, so the timed part is the click beside a running backup,
        // not the launch.
        if (withDailyBackup)
            window.StartDailyBackup();
        state.ResumeTiming();
        window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        QCoreApplication::processEvents();
        // repaint draws before it returns, so the clock stops on a finished frame.
        window.repaint();
        state.PauseTiming();
        // Read as soon as the clock stops: 1 means the backup ran beside the whole click, 0 that
        // it had ended by then or was not started. Each round overwrites the value, so the last
        // one is reported.
        state.counters["backup_still_running"] = window.Backups().DailyRunner().Running() ? 1 : 0;
        // The backup must end before the window is destroyed and before the next round removes the
        // folder it writes to.
        window.Backups().DailyRunner().Wait();
        state.ResumeTiming();
    }
    RemoveBackups(base);
    state.counters["records"] = double(state.range(0));
}

void FirstClickAlone(benchmark::State& state) { FirstClick(state, false); }
void FirstClickDuringDailyBackup(benchmark::State& state) { FirstClick(state, true); }

} // namespace

// The count is fixed at three rounds because the library would otherwise repeat such slow work
// until its own time goal is met.
BENCHMARK(FloorByteCopy)->Arg(10000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(DailyBackup)->Arg(10000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstClickAlone)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstClickDuringDailyBackup)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpProgramFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
