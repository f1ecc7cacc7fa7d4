/*
 * Runs crash_writer on one ledger file over and over, kills it with SIGKILL at a random moment,
 * and checks that the file holds what the writer confirmed. The writer's reports come through a
 * pipe. ParseChange turns each into a Change, and Apply carries it out on a list of expected
 * records once its "ok" has come. Stored then reads the real file for comparison. The file and the
 * expected list both live on from one kill to the next, so each writer starts from what the last
 * one left.
 */
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "base/text_functions.h"
#include "store/ledger_files.h"
#include "store/record_store.h"
#include "support/file_helpers.h"

namespace {

struct Change {
    char kind = 'A'; // append, write, delete
    // Counts from 1; an append reports 0 and Apply ignores it.
    qint64 number = 0;
    LedgerRecord record;
};

std::optional<Change> ParseChange(const QByteArray& line)
{
    const QList<QByteArray> head = line.split(' ');
    if (head.size() < 3 || head[0].size() != 1)
        return std::nullopt;
    // Takes everything after the second space instead of head[2], so a space within a field does
    // no harm. In "W 3 12.5|..." the sizes 1 and 1 plus two spaces skip 4 bytes.
    const QStringList fields = QString::fromUtf8(line.mid(head[0].size() + head[1].size() + 2)).split(u'|');
    if (fields.size() != 4)
        return std::nullopt;
    Change change;
    change.kind = head[0][0];
    change.number = head[1].toLongLong();
    // The report leaves out the category, so the constant must be the one crash_writer gives its
    // records, or no comparison would match.
    change.record = {TextToNumber(fields[0]), QDate::fromString(fields[1], Qt::ISODate), fields[2],
                     QStringLiteral("工资"), fields[3]};
    return change;
}

// Mirrors the store on the list: "W 3" replaces records[2]. The writer purges after a delete, so
// later records move up by one, as they do with erase.
void Apply(std::vector<LedgerRecord>& records, const Change& change)
{
    if (change.kind == 'A')
        records.push_back(change.record);
    else if (change.kind == 'W')
        records[size_t(change.number - 1)] = change.record;
    else
        records.erase(records.begin() + (change.number - 1));
}

std::vector<LedgerRecord> Stored(const QString& path)
{
    RecordStore store;
    std::vector<LedgerRecord> records;
    if (store.Open(path))
        for (store.First(); !store.PastEnd(); store.Skip())
            records.push_back(LedgerRecord::Current(store, LedgerKind::Income));
    return records;
}

} // namespace

class CrashDurabilityTest final : public QObject {
    Q_OBJECT
private slots:
    void everyConfirmedChangeSurvivesAKill();
};

void CrashDurabilityTest::everyConfirmedChangeSurvivesAKill()
{
    // Unset, zero, negative or unreadable values all give 200 kills.
    const int kills = qEnvironmentVariableIntValue("QINGHE_CRASH_KILLS") > 0
                          ? qEnvironmentVariableIntValue("QINGHE_CRASH_KILLS")
                          : 200;
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/crash_writer");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("收入数据库.edb"));
    QVERIFY(RecordStore::Create(path, LedgerLayout(LedgerKind::Income)));
    std::vector<LedgerRecord> expected;
    QRandomGenerator random(20261220);
    int confirmed = 0;
    for (int kill = 0; kill < kills; ++kill) {
        int output[2];
        QVERIFY(pipe(output) == 0);
        // The arguments are made ready before the fork, so the child has only system calls left to
        // make.
        const QByteArray seed = QByteArray::number(random.generate());
        const QByteArray file = QFile::encodeName(path);
        const QByteArray program = QFile::encodeName(writer);
        const pid_t child = fork();
        if (child == 0) {
            dup2(output[1], STDOUT_FILENO);
            close(output[0]);
            execl(program.constData(), program.constData(), file.constData(), seed.constData(), nullptr);
            // Reached only if execl fails; _exit keeps the child from running the parent's exit
            // handlers and flushing its copied buffers.
            _exit(127);
        }
        // While the parent held a write end, the pipe would never report its end and readAll below
        // would wait forever.
        close(output[1]);
        // Wait for the writer's first report, so that every kill lands while it is writing, and
        // for a few confirmed changes whatever the machine's load, then kill at a random moment.
        QByteArray seen;
        // Gives 0, 1 or 2; with 0 the loop stops after the first byte.
        const int confirmationsBeforeKill = int(random.bounded(3));
        char next = 0;
        while (read(output[0], &next, 1) == 1) {
            seen.append(next);
            if (seen.count("ok\n") >= confirmationsBeforeKill)
                break;
        }
        QVERIFY(!seen.isEmpty());
        usleep(useconds_t(random.bounded(20000)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY2(WIFSIGNALED(status), "the writer ended by itself");
        QFile reports;
        QVERIFY(reports.open(output[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        std::optional<Change> pending;
        // The bytes read before the kill may end in the middle of a line, so they are joined to
        // the rest before splitting.
        for (const QByteArray& line : (seen + reports.readAll()).split('\n')) {
            if (line == "ok" && pending) {
                Apply(expected, *pending);
                ++confirmed;
                pending.reset();
            } else if (line == "failed") {
                pending.reset();
            } else if (!line.isEmpty()) {
                pending = ParseChange(line);
                QVERIFY(pending);
            }
        }
        QCOMPARE(IntegrityCheck(path), QStringLiteral("ok"));
        const std::vector<LedgerRecord> stored = Stored(path);
        // The change under way at the kill may or may not have been committed; nothing else differs.
        if (stored != expected) {
            QVERIFY2(pending, qPrintable(QStringLiteral("kill %1: the file lost or gained a change").arg(kill)));
            // The change did reach the file, so it stays in the expected list for the next writer.
            Apply(expected, *pending);
            QVERIFY2(stored == expected, qPrintable(QStringLiteral("kill %1: the file differs").arg(kill)));
        }
    }
    qInfo("%d kills survived, %d confirmed changes, %zu records at the end", kills, confirmed, expected.size());
    // Keeps the test from passing when hardly anything was written: 200 kills need at least 101
    // confirmed changes.
    QVERIFY(confirmed > kills / 2);
}

QTEST_GUILESS_MAIN(CrashDurabilityTest)
#include "test_crash_durability.moc"
