/*
 * Sends a folder of data files to a PostgreSQL server with the push command, fetches it back with
 * pull, and checks both the round trip and the cases in which either command must refuse.
 * initTestCase does one push and one pull of the records in Contents; the first tests compare the
 * pulled folder and the server's tables with that list. The database named by kFamily must stay as
 * that push left it, because later tests count its rows and pull from it again. Tests that need a
 * server in another state create a database of their own.
 */
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

#include "base/base_paths.h"
#include "bills/import_files.h"
#include "store/data_file_list.h"
#include "store/record_store.h"
#include "support/pg_cluster.h"
#include "support/server_tool.h"
#include "support/temp_base.h"

namespace {

using Records = std::vector<FieldValues>;

const QString kFamily = QStringLiteral("wang_family");

QDate Day(int y, int m, int d) { return QDate(y, m, d); }

// Every data file with records that put the way through the server to the test: texts with
// quotes, backslashes, tabs, braces, commas, new lines, "NULL" and emptiness, amounts of more than
// six significant digits, missing values.
struct FileContents {
    // The name is also the table's name on the server once its four-character ending is cut off,
    // which aPushCutShortLeavesTheServerAsItWas relies on.
    QString fileName;
    // Each record lists its values in the order of the layout's fields; ReadFile reads them back
    // in the same order.
    Layout layout;
    Records records;
};

// Builds the same list on every call, so a test can find its file again by index. The categories
// used in the two ledgers must also stand in the category files, and the people must be of the
// family: pull skips an income row that breaks either rule, and the round trip would then lose it.
std::vector<FileContents> Contents()
{
    // Besides quotes and a tab, this holds the two characters \N, which mean null in PostgreSQL's
    // COPY text format, then a real line feed, and a carriage return as the very last character,
    // where trimming would lose it.
    const QString tricky = QStringLiteral("他说\"好\"，{a,b} \\ 反斜杠\t\\N\n第二行\r");
    // An empty text and a missing value are different things here: the third income has an empty
    // remark, the fourth has none, and both must come back as they were. 2000-01-01 is the
    // earliest day that pull accepts, and 0.01 the smallest amount in whole fen. The seven files
    // hold 4 + 3 + 4 + 3 + 2 + 1 + 2 = 19 records, a number the change log is checked against.
    return {
        {QStringLiteral("收入数据库.edb"),
         LedgerLayout(LedgerKind::Income),
         {{3000.0, Day(2024, 1, 5), QStringLiteral("妈妈"), QStringLiteral("工资"), QStringLiteral("一月")},
          {12345.67, Day(2024, 2, 29), QStringLiteral("爸爸"), QStringLiteral("奖金"), tricky},
          {987654321.09, Day(2000, 1, 1), QStringLiteral("乖乖"), QStringLiteral("NULL"), QString()},
          {12.5, Day(2024, 3, 1), QStringLiteral("乖乖"), QStringLiteral("其他收入"), std::monostate()}}},
        {QStringLiteral("支出数据库.edb"),
         LedgerLayout(LedgerKind::Expense),
         {{49.74, Day(2023, 2, 12), QStringLiteral("爸爸"), QStringLiteral("餐饮"), QStringLiteral("午饭, 两人")},
          {0.01, Day(2023, 2, 13), QStringLiteral("妈妈"), QStringLiteral("\"引号\""), QStringLiteral("{}")},
          // A refund imported from a bill lowers the expense it refunds.
          {-25.5, Day(2023, 2, 14), QStringLiteral("妈妈"), QStringLiteral("餐饮"), QStringLiteral("退款")}}},
        {QStringLiteral("收入项.edb"),
         CategoryLayout(LedgerKind::Income),
         {{QStringLiteral("工资")}, {QStringLiteral("奖金")}, {QStringLiteral("其他收入")}, {QStringLiteral("NULL")}}},
        {QStringLiteral("支出项.edb"),
         CategoryLayout(LedgerKind::Expense),
         {{QStringLiteral("餐饮")}, {QStringLiteral("交通")}, {QStringLiteral("\"引号\"")}}},
        {QStringLiteral("账单导入规则.edb"),
         ImportRulesLayout(),
         {{QStringLiteral("分类"), QStringLiteral("美团"), QStringLiteral("支出"), QStringLiteral("餐饮")},
          {QStringLiteral("人员"), QStringLiteral("wang@example.com"), QString(), QStringLiteral("爸爸")}}},
        {QStringLiteral("账单导入记录.edb"),
         ImportLogLayout(),
         {{QStringLiteral("支付宝"), QStringLiteral("2023021222001"), QStringLiteral("2023-02-12 21:32:14"), 49.74,
           QStringLiteral("支出"), QStringLiteral("支出数据库.edb"), Day(2023, 3, 1)}}},
        {QStringLiteral("手机记账.edb"),
         DataFiles()[DataFileIndex(DataFileUse::PhoneEntries)].layout,
         {{QStringLiteral("6f1c2d"), QStringLiteral("妈妈的手机"), QStringLiteral("支出"),
           QStringLiteral("2026-12-30T19:05:00")},
          {QStringLiteral("6f1c2e"), QStringLiteral("爸爸的手机"), QStringLiteral("收入"), std::monostate()}}},
    };
}

// Creates the file and appends the records in order. A failed QVERIFY in here is recorded and
// leaves only this helper, so the calling test runs on and fails at the latest in its result.
void WriteFile(const QString& path, const Layout& layout, const Records& records)
{
    EmptyFile(path, layout);
    RecordStore store;
    QVERIFY(store.Open(path, layout));
    for (const FieldValues& values : records)
        QVERIFY(store.Append(values));
}

// Gives the records in the order of the scan. A file that cannot be opened gives an empty list, so
// a missing file shows up as a difference in the caller's comparison.
Records ReadFile(const QString& path, const Layout& layout)
{
    Records records;
    RecordStore store;
    if (!store.Open(path, layout))
        return records;
    store.Scan([&](const RecordView& record) {
        // The values are copied out while the scan is at this record; the view is not kept beyond
        // the callback.
        FieldValues values;
        for (const Field& field : layout)
            values.append(record.Read(field.name));
        records.push_back(values);
    });
    return records;
}

// Turns records into text, one line for each record, so that a failed QCOMPARE prints what
// differs.
QString Describe(const Records& records)
{
    QStringList lines;
    for (const FieldValues& values : records) {
        QStringList fields;
        // A missing value gets a sign of its own, so it cannot look like an empty text. Seventeen
        // significant digits tell any two doubles apart; with the default of six, 987654321.09
        // would print as 9.87654e+08 and hide an error in the fen.
        for (const FieldValue& value : values)
            fields << (std::holds_alternative<std::monostate>(value) ? QStringLiteral("∅")
                       : std::holds_alternative<double>(value)       ? QString::number(AsNumber(value), 'g', 17)
                                                               : AsText(value) + AsDate(value).toString(Qt::ISODate));
        lines << fields.join(u'|');
    }
    return lines.join(u'\n');
}

} // namespace

class ServerPushPullTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pullGivesBackEveryFile_data();
    void pullGivesBackEveryFile();
    void serverHoldsExactAmountsAndStampedRows();
    void pushIntoANonEmptyServerIsRefused();
    void aPushCutShortLeavesTheServerAsItWas();
    void aPushTheServerRefusesPrintsItsReason();
    void pullNeverOverwritesWithoutForce();
    void pullWaitsForNoWriter();
    void pullSkipsRowsNoFileMayHold_data();
    void pullSkipsRowsNoFileMayHold();
    void wrongUsageExitsWithTwo_data();
    void wrongUsageExitsWithTwo();

private:
    // Created in initTestCase, where a cluster that fails to start is reported with its error and
    // keeps the tests from running.
    std::unique_ptr<PgCluster> cluster_;
    // The folder that was pushed. Later tests push it again or copy files out of it, and none
    // changes it.
    std::unique_ptr<TempBaseDirectory> base_;
    // Holds the result of the one pull in initTestCase; pullGivesBackEveryFile only reads it.
    QTemporaryDir pulled_;
};

void ServerPushPullTest::initTestCase()
{
    cluster_ = std::make_unique<PgCluster>();
    QVERIFY2(cluster_->Ok(), qPrintable(cluster_->Error()));
    QVERIFY2(cluster_->CreateDatabase(kFamily), qPrintable(cluster_->Error()));
    // The schema has to exist before push can fill it, so init comes first.
    const ServerToolRun init = RunServerTool({QStringLiteral("init"), cluster_->Uri(kFamily)});
    QVERIFY2(init.status == 0, qPrintable(init.err));

    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
    for (const FileContents& file : Contents())
        WriteFile(DataPath(file.fileName, base_->Path()), file.layout, file.records);
    const ServerToolRun push =
        RunServerTool({QStringLiteral("push"), QStringLiteral("--home"), base_->Path(), cluster_->Uri(kFamily)});
    QVERIFY2(push.status == 0, qPrintable(push.err));
    QVERIFY(pulled_.isValid());
    // The folder is still empty, so there is nothing to overwrite and pull runs without --force.
    const ServerToolRun pull =
        RunServerTool({QStringLiteral("pull"), cluster_->Uri(kFamily), QStringLiteral("--home"), pulled_.path()});
    QVERIFY2(pull.status == 0, qPrintable(pull.err));
}

void ServerPushPullTest::pullGivesBackEveryFile_data()
{
    QTest::addColumn<int>("file");
    // The data row carries only the index; the test calls Contents again and takes the record list
    // from there.
    const std::vector<FileContents> contents = Contents();
    for (size_t i = 0; i < contents.size(); ++i)
        QTest::newRow(qPrintable(contents[i].fileName)) << int(i);
}

void ServerPushPullTest::pullGivesBackEveryFile()
{
    QFETCH(int, file);
    const FileContents expected = Contents()[size_t(file)];
    const Records pulled = ReadFile(DataPath(expected.fileName, pulled_.path()), expected.layout);
    QCOMPARE(Describe(pulled), Describe(expected.records));
    // Stricter than the text comparison above: a date and a text that spell the same day could
    // print alike, but they are not equal as values.
    QVERIFY(pulled == expected.records);
}

void ServerPushPullTest::serverHoldsExactAmountsAndStampedRows()
{
    const QString uri = cluster_->Uri(kFamily);
    // The column keeps four decimals, so 12345.67 reads 12345.6700. A sum that had passed through
    // a rounded number would show here. Sorting by id also checks that the rows went in in file
    // order.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT \"本次进帐\"::text FROM qinghe.\"收入数据库\" ORDER BY id")),
             (QStringList{"3000.0000", "12345.6700", "987654321.0900", "12.5000"}));
    // Four rows and four different versions: a push stamps each row separately and not the table
    // as a whole.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(DISTINCT version) FROM qinghe.\"收入数据库\"")),
             QStringList{"4"});
    // DISTINCT leaves a single name, so all three categories carry the role that the push
    // connected as.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT DISTINCT changed_by FROM qinghe.\"支出项\"")),
             QStringList{"postgres"});
    // One insert is logged for each of the 19 records in Contents. Adding a record there, or
    // writing to this database in another test, changes the number.
    QCOMPARE(ServerColumn(uri, QStringLiteral("SELECT count(*) FROM qinghe.change_log WHERE action = 'insert'")),
             QStringList{"19"});
}

void ServerPushPullTest::pushIntoANonEmptyServerIsRefused()
{
    const ServerToolRun push =
        RunServerTool({QStringLiteral("push"), QStringLiteral("--home"), base_->Path(), cluster_->Uri(kFamily)});
    // Status 1 means the command was understood but refused or failed; wrong usage gives 2.
    QCOMPARE(push.status, 1);
    QVERIFY2(push.err.contains(QStringLiteral("已经有记录")), qPrintable(push.err));
    // Still four: a second push that went through would have made eight.
    QCOMPARE(ServerColumn(cluster_->Uri(kFamily), QStringLiteral("SELECT count(*) FROM qinghe.\"收入数据库\"")),
             QStringList{"4"});

    // A server whose only record is one category is not empty either.
    const QString other = QStringLiteral("li_family");
    QVERIFY(cluster_->CreateDatabase(other));
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(other)}).status, 0);
    // Written straight into the table and not by a push. The row is in a category table, so
    // looking at the ledgers alone would take this server for empty.
    QVERIFY(
        cluster_->Execute(other, {QStringLiteral("INSERT INTO qinghe.\"支出项\" (\"支出项内容\") VALUES ('房租')")}));
    QCOMPARE(
        RunServerTool({QStringLiteral("push"), QStringLiteral("--home"), base_->Path(), cluster_->Uri(other)}).status,
        1);
    QCOMPARE(ServerColumn(cluster_->Uri(other), QStringLiteral("SELECT count(*) FROM qinghe.\"收入数据库\"")),
             QStringList{"0"});
}

void ServerPushPullTest::aPushCutShortLeavesTheServerAsItWas()
{
    // The phone entries, the last table a push copies, hold one entry id twice: the server's key
    // refuses them after both ledgers and every other table went in, and nothing of it stays.
    const QString family = QStringLiteral("sun_family");
    QVERIFY(cluster_->CreateDatabase(family));
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(family)}).status, 0);
    QTemporaryDir other;
    // The data folder must be made first, because QFile::copy does not create missing folders.
    QVERIFY(other.isValid() && QDir().mkpath(DataFolderOf(other.path())));
    const QString phone = QStringLiteral("手机记账.edb");
    // The other files are copied unchanged, so that the doubled entry id in the phone entries is
    // the one reason for the push to fail.
    for (const FileContents& file : Contents())
        if (file.fileName != phone)
            QVERIFY(QFile::copy(DataPath(file.fileName, base_->Path()), DataPath(file.fileName, other.path())));
    WriteFile(DataPath(phone, other.path()), DataFiles()[DataFileIndex(DataFileUse::PhoneEntries)].layout,
              {{QStringLiteral("6f1c2d"), QStringLiteral("妈妈的手机"), QStringLiteral("支出"), std::monostate()},
               {QStringLiteral("6f1c2d"), QStringLiteral("爸爸的手机"), QStringLiteral("收入"), std::monostate()}});

    const ServerToolRun push =
        RunServerTool({QStringLiteral("push"), QStringLiteral("--home"), other.path(), cluster_->Uri(family)});
    QCOMPARE(push.status, 1);
    QVERIFY2(push.err.contains(QStringLiteral("无法上传 手机记账.edb")), qPrintable(push.err));
    QVERIFY2(push.err.contains(QStringLiteral("什么也没有上传")), qPrintable(push.err));
    // One query adds up the row counts of all seven tables and of the change log. Counts are never
    // negative, so a sum of 0 means that each of them is 0. chopped(4) removes .edb, which turns
    // 收入数据库.edb into the table name 收入数据库.
    QStringList counts;
    for (const FileContents& file : Contents())
        counts << QStringLiteral("(SELECT count(*) FROM qinghe.\"%1\")").arg(file.fileName.chopped(4));
    // The inserts were logged in the same transaction, so the log must be as empty as the tables.
    counts << QStringLiteral("(SELECT count(*) FROM qinghe.change_log)");
    QCOMPARE(ServerColumn(cluster_->Uri(family), QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + "))),
             QStringList{"0"});
}

void ServerPushPullTest::aPushTheServerRefusesPrintsItsReason()
{
    // A member who may only read cannot lock the tables a push fills; the server's words say so.
    const QString family = QStringLiteral("he_family");
    QVERIFY(cluster_->CreateDatabase(family));
    QCOMPARE(RunServerTool({QStringLiteral("init"), cluster_->Uri(family)}).status, 0);
    QTemporaryDir files;
    QVERIFY(files.isValid());
    QFile password(files.filePath(QStringLiteral("password")));
    QVERIFY(password.open(QIODevice::WriteOnly));
    // The line end is not part of the password: the entry for the same login further down is
    // written without it.
    password.write("kid-2027\n");
    // Closing writes the buffered bytes to the disk before the tool, another process, reads the
    // file.
    password.close();
    QVERIFY(password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const ServerToolRun added =
        RunServerTool({QStringLiteral("add-member"), cluster_->Uri(family), QStringLiteral("kid"),
                       QStringLiteral("--password-file"), password.fileName(), QStringLiteral("--read-only")});
    QVERIFY2(added.status == 0, qPrintable(added.err));
    QFile pgpass(files.filePath(QStringLiteral("pgpass")));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    // The fields are host, port, database, user and password; the socket folder serves as the host
    // and the star matches any port. This password has no colon or backslash, which would need
    // escaping.
    pgpass.write(QStringLiteral("%1:*:%2:kid:kid-2027\n").arg(cluster_->SocketFolder(), family).toUtf8());
    pgpass.close();
    // libpq ignores a password file that the group or others may read, and the login would then
    // fail before the push gets to the tables.
    QVERIFY(pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The tool inherits the full environment with one variable added, so it still finds its
    // libraries and programs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSFILE"), pgpass.fileName());

    const ServerToolRun push = RunServerTool(
        {QStringLiteral("push"), QStringLiteral("--home"), base_->Path(), cluster_->Uri(family, QStringLiteral("kid"))},
        environment);
    QCOMPARE(push.status, 1);
    // The table's name is left out of the comparison, so the test does not depend on which table
    // is locked first. The second check covers the text after the server's words.
    QVERIFY2(push.err.contains(QStringLiteral("无法锁定家庭服务器的表（permission denied for table ")),
             qPrintable(push.err));
    QVERIFY2(push.err.contains(QStringLiteral("），什么也没有上传。")), qPrintable(push.err));
    QCOMPARE(ServerColumn(cluster_->Uri(family), QStringLiteral("SELECT count(*) FROM qinghe.\"收入数据库\"")),
             QStringList{"0"});
}

void ServerPushPullTest::pullNeverOverwritesWithoutForce()
{
    TempBaseDirectory target;
    QVERIFY(target.valid());
    const QString ledger = DataPath(QStringLiteral("收入数据库.edb"), target.Path());
    // A record that Contents does not have, so the file shows whether it is the old one or a
    // pulled one.
    const Records mine{{1.0, Day(2020, 1, 1), QStringLiteral("爸爸"), QStringLiteral("工资"), QStringLiteral("我的")}};
    WriteFile(ledger, LedgerLayout(LedgerKind::Income), mine);
    const ServerToolRun refused =
        RunServerTool({QStringLiteral("pull"), cluster_->Uri(kFamily), QStringLiteral("--home"), target.Path()});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("--force")), qPrintable(refused.err));
    QVERIFY(ReadFile(ledger, LedgerLayout(LedgerKind::Income)) == mine);
    // The target had no rules file, and there is still none: the refusal comes before the first
    // file is put in place, even for files that would overwrite nothing.
    QVERIFY(!QFileInfo::exists(DataPath(QStringLiteral("账单导入规则.edb"), target.Path())));

    const ServerToolRun forced = RunServerTool({QStringLiteral("pull"), cluster_->Uri(kFamily),
                                                QStringLiteral("--home"), target.Path(), QStringLiteral("--force")});
    QCOMPARE(forced.status, 0);
    // Four records from the server in place of the single one written above.
    QCOMPARE(ReadFile(ledger, LedgerLayout(LedgerKind::Income)).size(), size_t(4));
    // What it replaced is kept, and nothing of its own is left beside the data files.
    const QStringList kept = QDir(target.Path() + QStringLiteral("/backup"))
                                 .entryList({QStringLiteral("拉取前-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Exactly one folder after two runs, so the refused pull made no backup.
    QCOMPARE(kept.size(), 1);
    QVERIFY2(forced.out.contains(kept.first()), qPrintable(forced.out));
    QVERIFY(ReadFile(target.Path() + QStringLiteral("/backup/") + kept.first() + QStringLiteral("/收入数据库.edb"),
                     LedgerLayout(LedgerKind::Income)) == mine);
    // Names that begin with a dot are hidden on Unix, so without QDir::Hidden the list would be
    // empty whatever pull had left there.
    QCOMPARE(QDir(DataFolderOf(target.Path())).entryList({QStringLiteral(".pull-*")}, QDir::Files | QDir::Hidden),
             QStringList());
}

void ServerPushPullTest::pullWaitsForNoWriter()
{
    TempBaseDirectory target;
    QVERIFY(target.valid());
    const QString ledger = DataPath(QStringLiteral("收入数据库.edb"), target.Path());
    const Records mine{{1.0, Day(2020, 1, 1), QStringLiteral("爸爸"), QStringLiteral("工资"), QStringLiteral("我的")}};
    WriteFile(ledger, LedgerLayout(LedgerKind::Income), mine);
    // Taken before the lock, with hidden files included, so that the comparison at the end finds
    // any temporary file a refused pull leaves.
    const QStringList before = QDir(DataFolderOf(target.Path())).entryList(QDir::Files | QDir::Hidden);
    // Another program is in the middle of a change of the ledger.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(ledger).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything yet; a plain
    // BEGIN would take no lock until the first statement needs one.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock is released only after this call returns, so a pull that waited for the writer to
    // finish would wait for this very function. --force is given so that the lock is the only
    // reason left to refuse.
    const ServerToolRun refused = RunServerTool({QStringLiteral("pull"), cluster_->Uri(kFamily),
                                                 QStringLiteral("--home"), target.Path(), QStringLiteral("--force")});
    // Released before the checks, as a failed check would return with the connection still open,
    // and ReadFile below opens the same ledger.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("正被另一个程序使用")), qPrintable(refused.err));
    QVERIFY(ReadFile(ledger, LedgerLayout(LedgerKind::Income)) == mine);
    QCOMPARE(QDir(DataFolderOf(target.Path())).entryList(QDir::Files | QDir::Hidden), before);
}

// In each row but the last only one of the four values is wrong, so the reason in the output must
// belong to that value. The server's column types accept all of them.
void ServerPushPullTest::pullSkipsRowsNoFileMayHold_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("reason");
    const QString day = QStringLiteral("2024-05-01");
    QTest::newRow("negative") << "-5" << day << "妈妈"
                              << "工资"
                              << "本次进帐 -5 不是正数";
    QTest::newRow("zero") << "0" << day << "妈妈"
                          << "工资"
                          << "不是正数";
    QTest::newRow("not a number") << "NaN" << day << "妈妈"
                                  << "工资"
                                  << "NaN 不是正数";
    QTest::newRow("too large") << "1e14" << day << "妈妈"
                               << "工资"
                               << "太大";
    // 0.001 yuan is a tenth of a fen. The column's four decimals can hold it, so the server gives
    // back 0.0010, but an amount in a data file must be whole fen.
    QTest::newRow("a tenth of a fen") << "0.001" << day << "妈妈"
                                      << "工资"
                                      << "0.0010 不是整分";
    QTest::newRow("1900") << "5"
                          << "1900-01-01"
                          << "妈妈"
                          << "工资"
                          << "1900-01-01 早于 2000 年";
    QTest::newRow("1 BC") << "5"
                          << "0001-12-31 BC"
                          << "妈妈"
                          << "工资"
                          << "早于 2000 年";
    QTest::newRow("after tomorrow") << "5"
                                    << "2999-01-01"
                                    << "妈妈"
                                    << "工资"
                                    << "晚于明天";
    QTest::newRow("a stranger") << "5" << day << "外人"
                                << "工资"
                                << "外人 不是家里的人";
    QTest::newRow("an unknown category") << "5" << day << "妈妈"
                                         << "彩票"
                                         << "彩票 不在收入项里";
    // Null strings become SQL nulls in the test. Of the four missing values the amount is the one
    // named.
    QTest::newRow("all null") << QString() << QString() << QString() << QString() << "没有本次进帐";
}

void ServerPushPullTest::pullSkipsRowsNoFileMayHold()
{
    QFETCH(QString, amount);
    QFETCH(QString, date);
    QFETCH(QString, person);
    QFETCH(QString, category);
    QFETCH(QString, reason);
    const QString hostile = QStringLiteral("zhou_family");
    // The function runs once for each data row, but the database can be created only once. The
    // static keeps the result of the first run, a failure included, for the later ones.
    static const bool made = cluster_->CreateDatabase(hostile) &&
                             RunServerTool({QStringLiteral("init"), cluster_->Uri(hostile)}).status == 0;
    QVERIFY(made);
    // Rows put into the server around the program, as its administrator may.
    PgConnection admin(cluster_->Uri(hostile));
    const QString insert = QStringLiteral("INSERT INTO qinghe.\"收入数据库\" (\"本次进帐\", \"进帐时间\", \"进帐人\", "
                                          "\"进帐项\") VALUES ($1, $2, $3, $4)");
    // Only a null QString becomes SQL NULL. An empty but not null text would be sent as text,
    // which is neither a number nor a date.
    const auto valueOf = [](const QString& text) { return text.isNull() ? PgValue() : PgValue(text); };
    // Clears what the data row before left, so that exactly one odd row is in the table and the
    // count of skipped rows is 1.
    QVERIFY(admin.Exec(QStringLiteral("TRUNCATE qinghe.\"收入数据库\", qinghe.\"收入项\"")));
    QVERIFY(admin.Exec(QStringLiteral("INSERT INTO qinghe.\"收入项\" (\"收入项内容\") VALUES ('工资')")));
    // A good row goes in beside the odd one, to show that skipping one row does not cost the
    // others.
    const Outcome<PgResult> wage = admin.Exec(insert, {QStringLiteral("88.80"), QStringLiteral("2024-04-30"),
                                                       QStringLiteral("爸爸"), QStringLiteral("工资")});
    QVERIFY2(wage, qPrintable(wage.Reason()));
    const Outcome<PgResult> odd =
        admin.Exec(insert, {valueOf(amount), valueOf(date), valueOf(person), valueOf(category)});
    QVERIFY2(odd, qPrintable(odd.Reason()));
    TempBaseDirectory target;
    QVERIFY(target.valid());
    const ServerToolRun pull = RunServerTool({QStringLiteral("pull"), cluster_->Uri(hostile), QStringLiteral("--home"),
                                              target.Path(), QStringLiteral("--force")});
    // Skipped rows are reported in the output but do not make the pull fail.
    QCOMPARE(pull.status, 0);
    QVERIFY2(pull.out.contains(QStringLiteral("跳过 1 行")), qPrintable(pull.out));
    QVERIFY2(pull.out.contains(reason), qPrintable(pull.out));
    // The insert names four columns, so the remark is null on the server and must arrive as a
    // missing value, not as an empty text.
    const Records good{{88.8, Day(2024, 4, 30), QStringLiteral("爸爸"), QStringLiteral("工资"), std::monostate()}};
    QCOMPARE(
        Describe(ReadFile(DataPath(QStringLiteral("收入数据库.edb"), target.Path()), LedgerLayout(LedgerKind::Income))),
        Describe(good));
}

// The connection string dbname=x is well formed, so in the rows that have it something else in the
// arguments is wrong: an option that belongs to another command, a missing name, or a home folder
// that does not exist.
void ServerPushPullTest::wrongUsageExitsWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"sync", "dbname=x"};
    QTest::newRow("init without URI") << QStringList{"init"};
    QTest::newRow("add-member without name") << QStringList{"add-member", "dbname=x"};
    QTest::newRow("force on push") << QStringList{"push", "--force", "dbname=x"};
    QTest::newRow("home on status") << QStringList{"status", "--home", "/tmp", "dbname=x"};
    QTest::newRow("unknown option") << QStringList{"status", "--frobnicate", "dbname=x"};
    QTest::newRow("push without data folder") << QStringList{"push", "--home", "/nonexistent", "dbname=x"};
}

void ServerPushPullTest::wrongUsageExitsWithTwo()
{
    QFETCH(QStringList, arguments);
    const ServerToolRun run = RunServerTool(arguments);
    QCOMPARE(run.status, 2);
    // Something must be printed as well, since a bare exit status would not tell the person what
    // to correct.
    QVERIFY(!run.err.isEmpty());
}

QTEST_GUILESS_MAIN(ServerPushPullTest)
#include "test_server_push_pull.moc"
