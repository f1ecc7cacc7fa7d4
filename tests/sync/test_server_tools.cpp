#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <memory>

#include "backup/checked_restore.h"
#include "server/server_tables.h"
#include "store/record_store.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "support/temp_base.h"
#include "sync/server_choice.h"

namespace {

const QString kFamily = QStringLiteral("li_family");
const QString kAway = QStringLiteral("无法连接家庭服务器，没有写入任何数据。");
const QString kReadOnly = QStringLiteral("这个家庭服务器账号只能查看，不能修改，没有写入任何数据。");
const QString kKidPassword = QStringLiteral("kid-secret");
const QString kBill = QStringLiteral(QINGHE_BILL_FIXTURES "/alipay_2019.csv");

// The income, expense, import-log, budget and recurring rows of the server, counted.
const QString kCounts = QStringLiteral(
    "SELECT (SELECT count(*) FROM qinghe.\"收入数据库\") || ' ' || (SELECT count(*) FROM qinghe.\"支出数据库\") || "
    "' ' || (SELECT count(*) FROM qinghe.\"账单导入记录\") || ' ' || (SELECT count(*) FROM qinghe.\"预算\") || ' ' "
    "|| (SELECT count(*) FROM qinghe.\"周期记账\")");
const QString kIncomeAmounts =
    QStringLiteral("SELECT \"本次进帐\"::float8::text FROM qinghe.\"收入数据库\" ORDER BY id");

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// The amounts of a data file's income records, as text.
QStringList IncomeAmounts(const QString& path)
{
    RecordStore store;
    const Outcome<RecordTable> table = store.Snapshot(path);
    if (!table)
        return {QStringLiteral("ERROR: ") + table.Reason()};
    QStringList amounts;
    const int column = table->ColumnOf(QStringLiteral("本次进帐"));
    for (qint64 index = 0; index < table->Count(); ++index)
        amounts << QString::number(AsNumber(table->Value(index, column)));
    return amounts;
}

// Every file under a folder with a hash of its bytes.
QStringList FilesWithHashes(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        files << path + u' ' +
                     QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    files.sort();
    return files;
}

} // namespace

// The command-line tools with --server: each works on the family server's rows through its cache,
// every change one version-checked transaction, refused whole when the server is away or the
// member may only read.
class ServerToolsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void importPutsBothLedgersAndTheLogOnTheServer();
    void budgetAndRecurringAddOnTheServer_data();
    void budgetAndRecurringAddOnTheServer();
    void exportHoldsTheServersRows();
    void backupHoldsTheServersRecords_data();
    void backupHoldsTheServersRecords();
    void restoreReplacesTheServerAndKeepsItsState();
    void refusedChangesWriteNothing_data();
    void refusedChangesWriteNothing();
    void aPhoneEntrySentTwiceIsOnTheServerOnce();
    void aPhoneEntryWhileTheServerIsAwayIsBookedOnceItIsBack();

private:
    // qinghe-web --server serving the base directory, with a phone paired while it runs.
    struct PhoneService {
        QProcess process;
        int port = 0;
        std::string origin;
        std::string cookie;
    };

    QString Uri(const QString& role = QStringLiteral("postgres")) const { return cluster_->Uri(kFamily, role); }
    ToolRun Run(const QString& tool, const QStringList& arguments) const;
    QProcessEnvironment Environment() const;
    // The base directory's files (and so its category lists) pushed, as a family's first push.
    void Push();
    // The server holds one income record of 3000 that the base directory's files do not.
    void PutOnServerOnly();
    void StartPhoneService(PhoneService& service) const;

    std::unique_ptr<PgCluster> cluster_;
    QTemporaryDir files_;
    std::unique_ptr<QTemporaryDir> cache_;
    std::unique_ptr<TempBaseDirectory> base_;
};

void ServerToolsTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY2(cluster_->CreateDatabase(kFamily), qPrintable(cluster_->Error()));
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), Uri()});
    QVERIFY2(init.status == 0, qPrintable(init.err));
    QFile password(files_.filePath(QStringLiteral("password")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write(kKidPassword.toUtf8() + '\n');
    password.close();
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const ServerToolRun kid =
        RunServerTool({QStringLiteral("add-member"), Uri(), QStringLiteral("kid"), QStringLiteral("--password-file"),
                       password.fileName(), QStringLiteral("--read-only")});
    QVERIFY2(kid.status == 0, qPrintable(kid.err));
    QFile pgpass(files_.filePath(QStringLiteral("pgpass")));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("%1:*:%2:kid:%3\n").arg(cluster_->SocketFolder(), kFamily, kKidPassword).toUtf8());
    pgpass.close();
    QVERIFY(pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    qputenv("PGPASSFILE", QFile::encodeName(pgpass.fileName()));
}

void ServerToolsTest::init()
{
    if (!cluster_->Ok())
        QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    QStringList wipe;
    for (const ServerTable& table : ServerTables())
        wipe << QStringLiteral("DELETE FROM ") + QualifiedTable(table.name);
    QVERIFY2(cluster_->Execute(kFamily, wipe), qPrintable(cluster_->Error()));
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
    cache_ = std::make_unique<QTemporaryDir>();
}

void ServerToolsTest::cleanup()
{
    base_.reset();
    cache_.reset();
}

QProcessEnvironment ServerToolsTest::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache_->path());
    return environment;
}

ToolRun ServerToolsTest::Run(const QString& tool, const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setWorkingDirectory(base_->Path());
    process.start(QStringLiteral(QINGHE_TOOLS_DIR "/") + tool, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

void ServerToolsTest::Push()
{
    const ServerToolRun push = RunServerTool({QStringLiteral("push"), QStringLiteral("--home"), base_->Path(), Uri()});
    QVERIFY2(push.status == 0, qPrintable(push.err));
}

void ServerToolsTest::PutOnServerOnly()
{
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2026, 12, 1), QStringLiteral("妈妈"))});
    Push();
    WriteLedger(LedgerKind::Income, {});
}

void ServerToolsTest::importPutsBothLedgersAndTheLogOnTheServer()
{
    Push();
    const QStringList before = FilesWithHashes(base_->File(QStringLiteral("data")));
    const ToolRun run = Run(QStringLiteral("qinghe-import"), {QStringLiteral("--server"), Uri(), kBill});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The bill: one income (张三 还钱), two expenses, each in the import log.
    QCOMPARE(ServerColumn(Uri(), kCounts), QStringList{QStringLiteral("1 2 3 0 0")});
    QCOMPARE(FilesWithHashes(base_->File(QStringLiteral("data"))), before);
    // A second import of the same bill adds nothing: the log is the server's.
    const ToolRun again = Run(QStringLiteral("qinghe-import"), {QStringLiteral("--server"), Uri(), kBill});
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QCOMPARE(ServerColumn(Uri(), kCounts), QStringList{QStringLiteral("1 2 3 0 0")});
}

void ServerToolsTest::budgetAndRecurringAddOnTheServer_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("a budget")
        << QStringLiteral("qinghe-budget") << QStringList{"--month", "2026-03", "--set", "买菜", "500"}
        << QStringLiteral("SELECT \"类别\" || ' ' || \"月份\" || ' ' || \"金额\"::float8 FROM qinghe.\"预算\"")
        << QStringList{"买菜 2026-03 500"};
    QTest::newRow("a recurring rule")
        << QStringLiteral("qinghe-recurring")
        << QStringList{"--add",      "--ledger", "支出",    "--amount", "2500",   "--person",  "爸爸",
                       "--category", "买菜",     "--every", "month",    "--from", "2026-01-05"}
        << QStringLiteral("SELECT \"账本\" || ' ' || \"金额\"::float8 || ' ' || \"类别\" FROM qinghe.\"周期记账\"")
        << QStringList{"支出 2500 买菜"};
}

void ServerToolsTest::budgetAndRecurringAddOnTheServer()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    Push();
    const ToolRun run = Run(tool, QStringList{QStringLiteral("--server"), Uri()} + arguments);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(ServerColumn(Uri(), query), rows);
}

void ServerToolsTest::exportHoldsTheServersRows()
{
    PutOnServerOnly();
    const QString output = base_->File(QStringLiteral("out.csv"));
    const ToolRun run =
        Run(QStringLiteral("qinghe-export"),
            {QStringLiteral("--server"), Uri(), QStringLiteral("--ledger"), QStringLiteral("收入"), output});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("3000")) && text.contains(QStringLiteral("妈妈")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("张三")), qPrintable(text));
}

void ServerToolsTest::backupHoldsTheServersRecords_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::newRow("--server") << false;
    QTest::newRow("the base directory's own server") << true;
}

void ServerToolsTest::backupHoldsTheServersRecords()
{
    QFETCH(bool, remembered);
    PutOnServerOnly();
    if (remembered)
        QVERIFY(RememberServer(base_->Path(), Uri()));
    const ToolRun run = Run(QStringLiteral("qinghe-backup"),
                            remembered ? QStringList{} : QStringList{QStringLiteral("--server"), Uri()});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QString folder =
        base_->File(QStringLiteral("backup/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(IncomeAmounts(folder + QStringLiteral("/收入数据库.edb")), QStringList{QStringLiteral("3000")});
    QTemporaryDir other;
    QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("data"))));
    const Outcome<std::unique_ptr<PreparedRestore>> check = PreparedRestore::Prepare(other.path(), folder);
    QVERIFY2(check, qPrintable(check.Reason()));
}

void ServerToolsTest::restoreReplacesTheServerAndKeepsItsState()
{
    WriteLedger(LedgerKind::Income, {Record(111, QDate(2026, 11, 2)), Record(222, QDate(2026, 11, 3))});
    const QString local = base_->File(QStringLiteral("local-backup"));
    const ToolRun backup = Run(QStringLiteral("qinghe-backup"), {QStringLiteral("--to"), local});
    QVERIFY2(backup.status == 0, qPrintable(backup.err));
    PutOnServerOnly();
    const ToolRun run =
        Run(QStringLiteral("qinghe-restore"), {QStringLiteral("--server"), Uri(), QStringLiteral("--yes"), local});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(ServerColumn(Uri(), kIncomeAmounts), (QStringList{QStringLiteral("111"), QStringLiteral("222")}));
    const QStringList kept = QDir(base_->File(QStringLiteral("backup")))
                                 .entryList({QStringLiteral("恢复前-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(IncomeAmounts(base_->File(QStringLiteral("backup/%1/收入数据库.edb").arg(kept.front()))),
             QStringList{QStringLiteral("3000")});
}

void ServerToolsTest::refusedChangesWriteNothing_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("why"); // "stopped", "read-only" or "password"
    QTest::addColumn<QString>("said");
    const QStringList import{kBill};
    const QStringList budget{"--month", "2026-03", "--set", "买菜", "500"};
    const QStringList recurring{"--add",      "--ledger", "支出",    "--amount", "2500",   "--person",  "爸爸",
                                "--category", "买菜",     "--every", "month",    "--from", "2026-01-05"};
    const QStringList restore{"--yes", "local-backup"};
    for (const auto& [why, said] :
         {std::pair{QStringLiteral("stopped"), kAway}, std::pair{QStringLiteral("read-only"), kReadOnly},
          std::pair{QStringLiteral("password"), QStringLiteral("连接串里不能写密码")}}) {
        QTest::addRow("import, %s", qPrintable(why)) << QStringLiteral("qinghe-import") << import << why << said;
        QTest::addRow("budget, %s", qPrintable(why)) << QStringLiteral("qinghe-budget") << budget << why << said;
        QTest::addRow("recurring, %s", qPrintable(why))
            << QStringLiteral("qinghe-recurring") << recurring << why << said;
        QTest::addRow("restore, %s", qPrintable(why)) << QStringLiteral("qinghe-restore") << restore << why << said;
    }
}

void ServerToolsTest::refusedChangesWriteNothing()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, why);
    QFETCH(QString, said);
    WriteLedger(LedgerKind::Income, {Record(111, QDate(2026, 11, 2))});
    const ToolRun backup =
        Run(QStringLiteral("qinghe-backup"), {QStringLiteral("--to"), QStringLiteral("local-backup")});
    QVERIFY2(backup.status == 0, qPrintable(backup.err));
    PutOnServerOnly();
    // The cache is there and caught up: a command still needs the server itself.
    const ToolRun read =
        Run(QStringLiteral("qinghe-export"), {QStringLiteral("--server"), Uri(), QStringLiteral("a.csv")});
    QVERIFY2(read.status == 0, qPrintable(read.err));
    const QStringList serverBefore = ServerColumn(Uri(), kCounts);
    const QStringList filesBefore = FilesWithHashes(base_->Path());
    QString uri = Uri(why == u"read-only" ? QStringLiteral("kid") : QStringLiteral("postgres"));
    if (why == u"password")
        uri += QStringLiteral(" password=secret");
    if (why == u"stopped")
        cluster_->Stop();
    const ToolRun run = Run(tool, QStringList{QStringLiteral("--server"), uri} + arguments);
    if (why == u"stopped")
        QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QCOMPARE(ServerColumn(Uri(), kCounts), serverBefore);
    QCOMPARE(ServerColumn(Uri(), kIncomeAmounts), QStringList{QStringLiteral("3000")});
    QCOMPARE(FilesWithHashes(base_->Path()), filesBefore);
}

void ServerToolsTest::StartPhoneService(PhoneService& service) const
{
    service.process.setProcessEnvironment(Environment());
    service.process.setWorkingDirectory(base_->Path());
    service.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.process.start(QStringLiteral(QINGHE_TOOLS_DIR "/qinghe-web"),
                          {QStringLiteral("--server"), Uri(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("--port"), QStringLiteral("0")});
    QString out;
    while (service.port == 0 && service.process.waitForReadyRead(60000)) {
        out += QString::fromUtf8(service.process.readAllStandardOutput());
        if (const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("端口 (\\d+)")).match(out);
            m.hasMatch())
            service.port = m.captured(1).toInt();
    }
    QVERIFY2(service.port != 0, qPrintable(out));
    // The phone is paired while the service runs, as a family does it.
    const ToolRun pair = Run(QStringLiteral("qinghe-web"),
                             {QStringLiteral("--server"), Uri(), QStringLiteral("--pair"), QStringLiteral("爸爸的手机"),
                              QStringLiteral("--member"), QStringLiteral("爸爸")});
    QVERIFY2(pair.status == 0, qPrintable(pair.err));
    const QString code = QRegularExpression(QStringLiteral("配对码：(\\d{8})")).match(pair.out).captured(1);
    httplib::SSLClient client("127.0.0.1", service.port);
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(60, 0);
    service.origin = "https://127.0.0.1:" + std::to_string(service.port);
    const httplib::Result paired = client.Post(
        "/api/pair", {{"Origin", service.origin}},
        QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}).toJson().toStdString(), "application/json");
    QVERIFY(paired);
    QVERIFY2(paired->status == 200, paired->body.c_str());
    const std::string cookie = paired->get_header_value("Set-Cookie");
    service.cookie = cookie.substr(0, cookie.find(';'));
}

namespace {

const QString kEntryId = QStringLiteral("5b1f0a2c-8d3e-4f6a-9b7c-0d1e2f3a4b5c");
const QString kExpenseAmounts = QStringLiteral("SELECT \"本次支出\"::float8::text FROM qinghe.\"支出数据库\"");
const QString kPhoneEntryIds = QStringLiteral("SELECT \"编号\" FROM qinghe.\"手机记账\"");

// A phone's expense of 18.5 under kEntryId, sent through the client.
httplib::Result SendEntry(httplib::SSLClient& client, const std::string& origin, const std::string& cookie)
{
    const QJsonObject entry{{QStringLiteral("id"), kEntryId},
                            {QStringLiteral("kind"), QStringLiteral("支出")},
                            {QStringLiteral("amount"), QStringLiteral("18.5")},
                            {QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)},
                            {QStringLiteral("person"), QStringLiteral("爸爸")},
                            {QStringLiteral("category"), QStringLiteral("交通")},
                            {QStringLiteral("note"), QString()}};
    return client.Post("/api/entries", {{"Origin", origin}, {"Cookie", cookie}},
                       QJsonDocument(entry).toJson().toStdString(), "application/json");
}

} // namespace

void ServerToolsTest::aPhoneEntrySentTwiceIsOnTheServerOnce()
{
    Push();
    PhoneService service;
    StartPhoneService(service);
    if (QTest::currentTestFailed())
        return;
    httplib::SSLClient client("127.0.0.1", service.port);
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(60, 0);
    for (int send = 0; send < 2; ++send) {
        const httplib::Result booked = SendEntry(client, service.origin, service.cookie);
        QVERIFY(booked);
        QVERIFY2(booked->status == 200, booked->body.c_str());
    }
    service.process.kill();
    service.process.waitForFinished();
    QCOMPARE(ServerColumn(Uri(), kExpenseAmounts), QStringList{QStringLiteral("18.5")});
    QCOMPARE(ServerColumn(Uri(), kPhoneEntryIds), QStringList{kEntryId});
}

void ServerToolsTest::aPhoneEntryWhileTheServerIsAwayIsBookedOnceItIsBack()
{
    Push();
    PhoneService service;
    StartPhoneService(service);
    if (QTest::currentTestFailed())
        return;
    httplib::SSLClient client("127.0.0.1", service.port);
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(60, 0);
    cluster_->Stop();
    const httplib::Result away = SendEntry(client, service.origin, service.cookie);
    QVERIFY(away);
    QCOMPARE(away->status, 503);
    QVERIFY2(QString::fromStdString(away->body).contains(kAway), away->body.c_str());
    QVERIFY2(cluster_->Start(), qPrintable(cluster_->Error()));
    QVERIFY(ServerColumn(Uri(), kPhoneEntryIds).isEmpty());
    // The service reconnects by itself; the phone sends the entry again until it is booked.
    const auto booked = [&] {
        const httplib::Result sent = SendEntry(client, service.origin, service.cookie);
        return sent && sent->status == 200;
    };
    QTRY_VERIFY_WITH_TIMEOUT(booked(), 60000);
    const httplib::Result again = SendEntry(client, service.origin, service.cookie);
    QVERIFY(again);
    QVERIFY2(again->status == 200, again->body.c_str());
    service.process.kill();
    service.process.waitForFinished();
    QCOMPARE(ServerColumn(Uri(), kExpenseAmounts), QStringList{QStringLiteral("18.5")});
    QCOMPARE(ServerColumn(Uri(), kPhoneEntryIds), QStringList{kEntryId});
}

QTEST_GUILESS_MAIN(ServerToolsTest)
#include "test_server_tools.moc"
