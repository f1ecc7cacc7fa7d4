#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "support/pg_cluster.h"
#include "support/server_tool.h"

namespace {

const QString kPassword = QStringLiteral("import-test");

} // namespace

// Several computers importing overlapping bills into the server at the same moment, each as
// qinghe-import --server does (tests/sync/import_computer.cpp): every preview is made before
// any import is in, so each computer's set meets rows another one booked first, is refused by
// the import log's unique key and decided again from its caught-up cache. Each row goes in
// once, and no two imports wait for each other in a circle.
class ServerImportTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fourImportsAtOnceBringEachRowInOnce_data();
    void fourImportsAtOnceBringEachRowInOnce();

private:
    std::unique_ptr<PgCluster> cluster_;
    QTemporaryDir files_;
};

void ServerImportTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY(files_.isValid());
    QFile password(files_.filePath(QStringLiteral("password")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write(kPassword.toUtf8());
    password.close();
    // A password file is the person's own: readable by nobody else.
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile pgpass(files_.filePath(QStringLiteral("pgpass")));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("%1:*:*:*:%2\n").arg(cluster_->SocketFolder(), kPassword).toUtf8());
    pgpass.close();
    QVERIFY(pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void ServerImportTest::fourImportsAtOnceBringEachRowInOnce_data()
{
    QTest::addColumn<int>("round");
    for (int round = 1; round <= 4; ++round)
        QTest::newRow(qPrintable(QStringLiteral("round %1").arg(round))) << round;
}

void ServerImportTest::fourImportsAtOnceBringEachRowInOnce()
{
    QFETCH(int, round);
    const QString database = QStringLiteral("family_%1").arg(round);
    QVERIFY(cluster_->CreateDatabase(database));
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(database)}).status, 0);
    const QString member = QStringLiteral("member_%1").arg(round);
    QCOMPARE(RunServerTool({QStringLiteral("add-member"), cluster_->Uri(database), member,
                            QStringLiteral("--password-file"), files_.filePath(QStringLiteral("password"))})
                 .status,
             0);

    // Four computers, four overlapping bills; the last one in reverse order.
    const QStringList bills{QStringLiteral("1,2,3,4,5,6,13"), QStringLiteral("4,5,6,7,8,9,14"),
                            QStringLiteral("7,8,9,10,11,12"), QStringLiteral("14,13,11,9,7,5,3,1")};
    std::vector<std::unique_ptr<QProcess>> computers;
    std::vector<std::unique_ptr<QTemporaryDir>> caches;
    for (const QString& bill : bills) {
        caches.push_back(std::make_unique<QTemporaryDir>());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), caches.back()->path());
        environment.insert(QStringLiteral("PGPASSFILE"), files_.filePath(QStringLiteral("pgpass")));
        auto& computer = computers.emplace_back(std::make_unique<QProcess>());
        computer->setProcessEnvironment(environment);
        computer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        computer->start(QStringLiteral(QINGHE_IMPORT_COMPUTER), {cluster_->Uri(database, member), bill});
    }
    for (auto& computer : computers) {
        QVERIFY(computer->waitForReadyRead(60000));
        QCOMPARE(computer->readLine().trimmed(), QByteArray("ready"));
    }
    // Each "go" written at once, not when its computer's turn to be waited for comes.
    for (auto& computer : computers) {
        QCOMPARE(computer->write("go\n"), qint64(3));
        QVERIFY(computer->waitForBytesWritten(10000));
    }

    qint64 added = 0;
    qint64 notImported = 0;
    for (auto& computer : computers) {
        QVERIFY(computer->waitForFinished(60000));
        const QString said = QString::fromUtf8(computer->readAllStandardOutput()).trimmed();
        QVERIFY2(computer->exitStatus() == QProcess::NormalExit && computer->exitCode() == 0, qPrintable(said));
        const QStringList counts = said.split(u' ');
        QCOMPARE(counts.size(), 2);
        added += counts[0].toLongLong();
        notImported += counts[1].toLongLong();
    }
    QCOMPARE(added, 14);
    QCOMPARE(notImported, 14);
    const QString uri = cluster_->Uri(database);
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT string_agg(\"订单号\", ',' ORDER BY \"订单号\") FROM "
                                              "qinghe.\"账单导入记录\"")),
             QStringList{"A01,A02,A03,A04,A05,A06,A07,A08,A09,A10,A11,A12,A13,A14"});
    QCOMPARE(
        ServerColumn(uri, QStringLiteral("SELECT count(*) || ' ' || sum(\"本次支出\") FROM qinghe.\"支出数据库\"")),
        QStringList{"8 64.9800"});
    QCOMPARE(
        ServerColumn(uri, QStringLiteral("SELECT count(*) || ' ' || sum(\"本次进帐\") FROM qinghe.\"收入数据库\"")),
        QStringList{"6 52.5000"});
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(DISTINCT \"支出备注\") FROM qinghe.\"支出数据库\"")),
             QStringList{"8"});
    QCOMPARE(ServerColumn(
                 uri, QStringLiteral("SELECT DISTINCT \"账本\" FROM qinghe.\"账单导入记录\" WHERE \"收支\" = '收入'")),
             QStringList{"收入数据库.edb"});
}

QTEST_GUILESS_MAIN(ServerImportTest)
#include "test_server_import.moc"
