// Power loss and a full disk at every point of a run of changes, through a VFS that models the
// disk's write cache: every change the store confirmed is on the disk afterwards, nothing else
// but the one change in flight, and the file is sound.
#include <QFile>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

#include "store/ledger_files.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/power_cut_vfs.h"
#include "support/temp_base.h"

namespace {

using Records = std::vector<LedgerRecord>;

constexpr int kChanges = 200;
constexpr int kStartingRecords = 5;

LedgerRecord Numbered(int i)
{
    return Record(i, QDate(2020, 1, 1).addDays(i), i % 2 ? QStringLiteral("妈妈") : QStringLiteral("爸爸"),
                  QStringLiteral("工资"), QStringLiteral("第%1笔").arg(i));
}

// What a run of changes achieved: the records as of the last confirmed change, and the records
// as the change that failed would have left them.
struct ChangesRun {
    Records confirmed;
    std::optional<Records> inFlight;
};

// Appends, overwrites and deletes in a fixed mix, changes `first` to `first + count - 1`, until
// one fails. `beforeChange` runs before each change with its number and the records so far.
ChangesRun RunChanges(const Records& start, int first, int count,
                      const std::function<void(int, const Records&)>& beforeChange = {})
{
    ChangesRun outcome{start, std::nullopt};
    RecordStore store;
    if (!store.Open(LedgerPath(LedgerKind::Income))) {
        outcome.inFlight = start;
        return outcome;
    }
    for (int i = first; i < first + count; ++i) {
        if (beforeChange)
            beforeChange(i, outcome.confirmed);
        Records next = outcome.confirmed;
        bool done = false;
        if (i % 10 == 4 && !next.empty()) {
            const qint64 number = i % qint64(next.size()) + 1;
            const LedgerRecord changed = Numbered(1000 + i);
            next[size_t(number - 1)] = changed;
            store.GoTo(number);
            done = store.Write(changed.Values()).Done();
        } else if (i % 10 == 9 && !next.empty()) {
            next.erase(next.begin());
            store.GoTo(1);
            done = store.Delete() && store.Purge();
        } else {
            next.push_back(Numbered(i));
            done = store.Append(next.back().Values()).Done();
        }
        if (!done) {
            outcome.inFlight = std::move(next);
            break;
        }
        outcome.confirmed = std::move(next);
    }
    return outcome;
}

// The ledger as it stood before a change of the uncut run.
struct Snapshot {
    QByteArray bytes;
    Records records;
    qint64 eventsBefore = 0;
};

Records StartingRecords()
{
    Records records;
    for (int i = 0; i < kStartingRecords; ++i)
        records.push_back(Numbered(500 + i));
    return records;
}

// Puts the income ledger back to the starting bytes, with no journal, before each run.
void RestoreStart(const QByteArray& startBytes)
{
    const QString path = LedgerPath(LedgerKind::Income);
    QFile::remove(path + QStringLiteral("-journal"));
    WriteFileBytes(path, startBytes);
}

} // namespace

class PowerLossTest final : public QObject {
    Q_OBJECT
private slots:
    void everyConfirmedChangeSurvivesAPowerCut_data();
    void everyConfirmedChangeSurvivesAPowerCut();
    void aFullDiskAtAnyPointLosesNothingConfirmed();

private:
    PowerCutVfs vfs_;
};

void PowerLossTest::everyConfirmedChangeSurvivesAPowerCut_data()
{
    QTest::addColumn<PowerCutVfs::Tear>("tear");
    QTest::newRow("unsynced writes lost") << PowerCutVfs::Tear::UnsyncedLost;
    QTest::newRow("last write torn at a sector") << PowerCutVfs::Tear::LastWriteTorn;
}

void PowerLossTest::everyConfirmedChangeSurvivesAPowerCut()
{
    QFETCH(PowerCutVfs::Tear, tear);
    TempBaseDirectory base;
    QVERIFY(base.valid());
    const QString path = LedgerPath(LedgerKind::Income);
    WriteLedger(LedgerKind::Income, StartingRecords());

    // The uncut run numbers every write, truncate and sync, and keeps the file before each change,
    // so that each cut replays only the changes around it.
    std::vector<Snapshot> before;
    vfs_.Reset();
    const ChangesRun uncut = RunChanges(StartingRecords(), 0, kChanges, [&](int, const Records& records) {
        before.push_back({FileBytes(path), records, vfs_.Events()});
    });
    QVERIFY(!uncut.inFlight);
    const qint64 events = vfs_.Events();
    QVERIFY(events > 2 * kChanges);

    int change = 0;
    for (qint64 cut = 1; cut <= events; ++cut) {
        while (change + 1 < kChanges && before[size_t(change + 1)].eventsBefore < cut)
            ++change;
        // Replay from the change before, so that a confirmed change stands before the cut.
        const int from = std::max(0, change - 1);
        const Snapshot& snapshot = before[size_t(from)];
        RestoreStart(snapshot.bytes);
        vfs_.Reset();
        vfs_.CutPowerAt(cut - snapshot.eventsBefore);
        const ChangesRun outcome = RunChanges(snapshot.records, from, change - from + 1);
        const QString at = QStringLiteral("cut %1 of %2, in change %3").arg(cut).arg(events).arg(change);
        QVERIFY2(vfs_.PowerIsOff(), qPrintable(at + QStringLiteral(": the power never went")));
        QVERIFY(vfs_.TakeDiskAfterPowerCut(tear));

        QVERIFY2(IntegrityCheck(path) == QStringLiteral("ok"), qPrintable(at));
        const Records stored = ReadLedger(LedgerKind::Income);
        const bool asConfirmed = stored == outcome.confirmed;
        const bool asInFlight = outcome.inFlight && stored == *outcome.inFlight;
        QVERIFY2(
            asConfirmed || asInFlight,
            qPrintable(
                at +
                QStringLiteral(": %1 records stored, %2 confirmed").arg(stored.size()).arg(outcome.confirmed.size())));
    }
}

void PowerLossTest::aFullDiskAtAnyPointLosesNothingConfirmed()
{
    const Records start = StartingRecords();
    TempBaseDirectory base;
    QVERIFY(base.valid());
    WriteLedger(LedgerKind::Income, start);
    const QByteArray startBytes = FileBytes(LedgerPath(LedgerKind::Income));
    constexpr qint64 kPage = 4096;
    for (qint64 free = 0; free <= 8 * kPage; free += PowerCutVfs::kSectorSize) {
        RestoreStart(startBytes);
        vfs_.Reset();
        vfs_.SetFreeSpace(free);
        const ChangesRun outcome = RunChanges(start, 0, kChanges);
        vfs_.SetFreeSpace(-1);

        const QString path = LedgerPath(LedgerKind::Income);
        const QString at = QStringLiteral("%1 bytes free").arg(free);
        QVERIFY2(IntegrityCheck(path) == QStringLiteral("ok"), qPrintable(at));
        // A change reported as failed left nothing behind.
        QVERIFY2(ReadLedger(LedgerKind::Income) == outcome.confirmed, qPrintable(at));
        // With room again, the next change goes in.
        RecordStore store;
        QVERIFY2(store.Open(path) && store.Append(Numbered(9999).Values()), qPrintable(at));
        Records expected = outcome.confirmed;
        expected.push_back(Numbered(9999));
        QVERIFY2(ReadLedger(LedgerKind::Income) == expected, qPrintable(at));
    }
}

QTEST_GUILESS_MAIN(PowerLossTest)
#include "test_power_loss.moc"
