#include <QTest>

#include <vector>

#include "sync/log_position.h"

namespace {

// One read of the log as a catch-up makes it, in one snapshot.
struct Read {
    std::vector<qint64> found; // the numbers the read found
    qint64 last;               // the highest number in the log
    qint64 oldestRunning;      // pg_snapshot_xmin of the snapshot
    qint64 writersBelow;       // the catch-up's own transaction id, taken after the snapshot
};

// The open numbers as "first-last@writersBelow".
QStringList OpenText(const LogPosition& position)
{
    QStringList texts;
    for (const LogPosition::Open& open : position.OpenNumbers())
        texts << QStringLiteral("%1-%2@%3").arg(open.first).arg(open.last).arg(open.writersBelow);
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Read>)

// How far a cache follows the change log when numbers are taken at write and come in at commit.
class LogPositionTest : public QObject {
    Q_OBJECT
private slots:
    void readsSettleOnlyPastNumbersThatCanStillComeIn_data();
    void readsSettleOnlyPastNumbersThatCanStillComeIn();
    void aReadOfTheWholeLogStartsWithItsMissingNumbersOpen();
};

void LogPositionTest::readsSettleOnlyPastNumbersThatCanStillComeIn_data()
{
    QTest::addColumn<qint64>("settledBefore");
    QTest::addColumn<std::vector<Read>>("reads");
    QTest::addColumn<qint64>("settled");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<QStringList>("open");

    QTest::newRow("every number there") << qint64(0) << std::vector<Read>{{{1, 2, 3}, 3, 100, 0}} << qint64(3)
                                        << qint64(3) << QStringList();
    QTest::newRow("a number below the highest still being written")
        << qint64(0) << std::vector<Read>{{{2}, 2, 100, 101}} << qint64(0) << qint64(2) << QStringList{"1-1@101"};
    QTest::newRow("committed later, below the highest")
        << qint64(0) << std::vector<Read>{{{2}, 2, 100, 101}, {{1}, 2, 101, 0}} << qint64(2) << qint64(2)
        << QStringList();
    QTest::newRow("rolled back, a writer may still run")
        << qint64(0) << std::vector<Read>{{{1, 3}, 3, 100, 105}, {{}, 3, 104, 0}} << qint64(1) << qint64(3)
        << QStringList{"2-2@105"};
    QTest::newRow("rolled back, every writer ended")
        << qint64(0) << std::vector<Read>{{{1, 3}, 3, 100, 105}, {{}, 3, 104, 0}, {{}, 3, 105, 0}} << qint64(3)
        << qint64(3) << QStringList();
    QTest::newRow("part of a run comes in") << qint64(10) << std::vector<Read>{{{16}, 16, 50, 60}, {{13}, 16, 55, 0}}
                                            << qint64(10) << qint64(16) << QStringList{"11-12@60", "14-15@60"};
    QTest::newRow("each run keeps the writers of its own read")
        << qint64(0) << std::vector<Read>{{{3}, 3, 10, 20}, {{5}, 6, 15, 30}, {{}, 6, 20, 0}} << qint64(3) << qint64(6)
        << QStringList{"4-4@30", "6-6@30"};
    QTest::newRow("from a sidecar's number")
        << qint64(7) << std::vector<Read>{{{8, 9}, 9, 100, 0}} << qint64(9) << qint64(9) << QStringList();
}

void LogPositionTest::readsSettleOnlyPastNumbersThatCanStillComeIn()
{
    QFETCH(qint64, settledBefore);
    QFETCH(std::vector<Read>, reads);
    LogPosition position(settledBefore);
    for (const Read& read : reads) {
        // A transaction id is taken only when a read leaves a new number open.
        QCOMPARE(position.Opens(read.found, read.last), read.writersBelow != 0);
        position.Take(read.found, read.last, read.oldestRunning, read.writersBelow);
    }
    QTEST(position.Settled(), "settled");
    QTEST(position.Read(), "read");
    QTEST(OpenText(position), "open");
    QCOMPARE(position.Behind(position.Read()), !position.OpenNumbers().empty());
}

void LogPositionTest::aReadOfTheWholeLogStartsWithItsMissingNumbersOpen()
{
    LogPosition position(9, {{1, 2, 40}, {5, 5, 40}});
    QCOMPARE(position.Settled(), qint64(0));
    QCOMPARE(position.Read(), qint64(9));
    QVERIFY(position.Behind(9));
    // 5 came in; 1 and 2 were trimmed or rolled back, and their writers have ended.
    position.Take({5}, 9, 41, 0);
    QCOMPARE(position.Settled(), qint64(9));
    QVERIFY(!position.Behind(9));
}

QTEST_APPLESS_MAIN(LogPositionTest)
#include "test_log_position.moc"
