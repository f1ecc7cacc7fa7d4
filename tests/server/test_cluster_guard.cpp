#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <vector>

namespace {

// Whether the process runs: there, and not a zombie waiting to be reaped.
bool Running(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line[end + 2] != 'Z';
}

// The process and every process below it, as a test runner finds them to kill them all.
std::vector<pid_t> ProcessTree(pid_t root)
{
    std::vector<pid_t> tree{root};
    for (size_t next = 0; next < tree.size(); ++next) {
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!number || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // After "pid (name) state": the parent's pid.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && pid_t(fields[1].toInt()) == tree[next])
                tree.push_back(pid);
        }
    }
    return tree;
}

} // namespace

// However a test process that started a cluster ends, the cluster ends with it: no postmaster
// is left running and its folder is gone.
class ClusterGuardTest : public QObject {
    Q_OBJECT
private slots:
    void theClusterEndsWithItsTestProcess_data();
    void theClusterEndsWithItsTestProcess();
};

void ClusterGuardTest::theClusterEndsWithItsTestProcess_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("killTree");
    QTest::newRow("normal end") << QStringLiteral("end") << false;
    QTest::newRow("abort") << QStringLiteral("abort") << false;
    QTest::newRow("killed") << QStringLiteral("hang") << false;
    // A test runner's timeout kills the test and every process below it at once.
    QTest::newRow("killed with every process it started") << QStringLiteral("hang") << true;
}

void ClusterGuardTest::theClusterEndsWithItsTestProcess()
{
    QFETCH(QString, mode);
    QFETCH(bool, killTree);
    QProcess owner;
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QStringLiteral(QINGHE_CLUSTER_OWNER), {mode});
    QVERIFY(owner.waitForStarted(30000));
    while (!owner.canReadLine() && owner.state() == QProcess::Running)
        owner.waitForReadyRead(1000);
    const QList<QByteArray> said = owner.readLine().trimmed().split(' ');
    QCOMPARE(said.size(), 2);
    const pid_t postmaster = pid_t(said[0].toInt());
    const QString folder = QString::fromLocal8Bit(said[1]);
    QVERIFY(postmaster > 0 && Running(postmaster));
    if (mode == QStringLiteral("hang")) {
        const std::vector<pid_t> doomed = killTree ? ProcessTree(pid_t(owner.processId())) : std::vector<pid_t>{};
        for (const pid_t pid : doomed)
            ::kill(pid, SIGKILL);
        owner.kill();
    }
    QVERIFY(owner.waitForFinished(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!Running(postmaster), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 30000);
}

QTEST_GUILESS_MAIN(ClusterGuardTest)
#include "test_cluster_guard.moc"
