/*
 * Drives the qinghe command-line programs as child processes and judges them by exit status,
 * printed text and the files they leave. Tool forks and execs one program and hands back a Run;
 * init gives each data row a fresh temporary directory with a base set up in 家, so rows share
 * nothing. Calls within a case build on what the previous process left on disk, such as import,
 * backup, restore and import again. Paths stay bytes from argument to check, because one case uses
 * a directory name that is not valid UTF-8.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// The backup, restore, import, export and setup tools run as a user runs them: from a shell, in
// a working directory, with arguments that are bytes.
namespace {

// Has to be absolute: the child changes directory before execv, and a relative path would be
// looked up from there.
const QByteArray kBin = QByteArrayLiteral(QINGHE_TOOLS_DIR);

QByteArray Fixture(const char* name) { return QByteArrayLiteral(QINGHE_BILL_FIXTURES "/") + name; }

struct Run {
    // Stays -1 when the pipes cannot be made or a signal ended the child; exit codes lie in 0 to
    // 255, so it never matches an expected one.
    int status = -1;
    QString out;
    QString err;
};

// Takes over fd and closes it. The end of the data comes only once every write end of the pipe is
// closed, which is why Tool closes its own copies first. A read error ends the loop like the end
// of the data, keeping what was read.
QByteArray ReadAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// Runs bin/TOOL with the arguments, in the working directory, all given as bytes.
Run Tool(const QByteArray& directory, const char* tool, const QByteArrayList& arguments, const QByteArray& input = {})
{
    const QByteArray program = kBin + '/' + tool;
    std::vector<QByteArray> args{program};
    for (const QByteArray& a : arguments)
        args.push_back(a);
    // These pointers reach into the arrays held by args, so args must be complete before this loop
    // and must not change until execv.
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    int out[2];
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // 126 and 127 follow the shell's convention for a command that could not be run. No case
        // expects them, so a missing directory or program fails the comparison. _exit skips the
        // exit handlers and stdio buffers copied from the test process.
        if (::chdir(directory.constData()) != 0)
            _exit(126);
        execv(program.constData(), argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!input.isEmpty() && ::write(in[1], input.constData(), size_t(input.size())) != input.size())
        qWarning("input not written");
    ::close(in[1]);
    Run run;
    // The outputs here are small: one is read to its end, then the other.
    run.out = QString::fromUtf8(ReadAll(out[0]));
    run.err = QString::fromUtf8(ReadAll(err[0]));
    int status = 0;
    // Waiting comes after both reads: a child blocked on a full pipe would never exit.
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The bytes of a file in a directory named by bytes, read from inside it so that its name
// never passes through text.
QByteArray BytesInside(const QByteArray& directory, const QByteArray& relative)
{
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY);
    QByteArray bytes;
    if (::chdir(directory.constData()) == 0) {
        // Only the relative name passes through decodeName, so it must survive the conversion to
        // text; odd bytes belong in directory, which chdir takes as they are.
        QFile file(QFile::decodeName(relative));
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    if (::fchdir(previous) != 0)
        qWarning("could not go back");
    ::close(previous);
    return bytes;
}

bool ExistsInside(const QByteArray& directory, const QByteArray& relative)
{
    return ::access((directory + '/' + relative).constData(), F_OK) == 0;
}

// A tree of files (relative path → bytes) under a directory named by bytes.
std::map<QByteArray, QByteArray> Tree(const QByteArray& directory)
{
    // Keys begin with "./", as in "./data/收入数据库.edb", because the walk starts at ".". A directory
    // that cannot be entered gives an empty map.
    std::map<QByteArray, QByteArray> tree;
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY);
    if (::chdir(directory.constData()) == 0) {
        QDir here(QStringLiteral("."));
        const std::function<void(const QString&)> walk = [&](const QString& folder) {
            for (const QFileInfo& entry :
                 QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                const QString path = folder + u'/' + entry.fileName();
                if (entry.isDir())
                    walk(path);
                QFile file(path);
                // QFile does not open a directory, so a folder gets the "<dir>" marker and even an
                // empty one counts in a comparison. A file that cannot be opened gets the same
                // marker.
                tree[QFile::encodeName(path)] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>");
            }
        };
        walk(QStringLiteral("."));
    }
    if (::fchdir(previous) != 0)
        qWarning("could not go back");
    ::close(previous);
    return tree;
}

const QString kAlipayFresh =
    QStringLiteral("收入：导入 1 笔，共 200.00 元；支出：导入 2 笔，共 156.80 元；已导入过 0 笔；跳过 2 笔");
// The same bill a second time: the 1 + 2 = 3 rows taken before count as already imported, and the
// 2 skipped ones are skipped again.
const QString kAlipaySeen =
    QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 0 笔，共 0.00 元；已导入过 3 笔；跳过 2 笔");

} // namespace

class BackupToolsTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each data row, and pairs a test with its _data slot by name, so
    // the two must be renamed together.
    void init();
    void aBillImportedAfterTheBackupImportsAgain_data();
    void aBillImportedAfterTheBackupImportsAgain();
    void anOldBackupRestoresAndItsBillsImportAgain();
    void everyToolKeepsTheExitRule_data();
    void everyToolKeepsTheExitRule();
    void aBaseDirectoryNamedByBytesIsTheOneUsed_data();
    void aBaseDirectoryNamedByBytesIsTheOneUsed();

private:
    std::unique_ptr<QTemporaryDir> work_;
    QByteArray dir_;
};

void BackupToolsTest::init()
{
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    dir_ = QFile::encodeName(work_->path());
    QCOMPARE(Tool(dir_, "qinghe-setup", {"家"}).status, 0);
}

void BackupToolsTest::aBillImportedAfterTheBackupImportsAgain_data()
{
    QTest::addColumn<QByteArrayList>("backup");
    QTest::addColumn<QByteArray>("restoreFrom");
    // The trailing slash tells the test to append the name of the folder the backup made, which is
    // not known in advance; the other rows name their target themselves.
    QTest::newRow("the daily backup") << QByteArrayList{"--home", "家"} << QByteArray("家/backup/");
    QTest::newRow("a chosen folder") << QByteArrayList{"--home", "家", "--to", "备份"} << QByteArray("备份");
    QTest::newRow("a chosen zip") << QByteArrayList{"--home", "家", "--to", "备份.zip"} << QByteArray("备份.zip");
}

void BackupToolsTest::aBillImportedAfterTheBackupImportsAgain()
{
    QFETCH(QByteArrayList, backup);
    QFETCH(QByteArray, restoreFrom);
    // One bill goes in before the backup and the other after it, so the counts show which state a
    // restore brought back.
    QCOMPARE(Tool(dir_, "qinghe-import", {"--home", "家", Fixture("wechat_2022.csv")}).status, 0);
    const Run backedUp = Tool(dir_, "qinghe-backup", backup);
    QCOMPARE(backedUp.status, 0);
    QVERIFY2(backedUp.out.startsWith(QStringLiteral("已备份到 ")), qPrintable(backedUp.out));
    // Takes the first folder by name. With none there, value(0) is empty and the path stays the
    // parent folder.
    if (restoreFrom.endsWith('/'))
        restoreFrom += QDir(work_->filePath(QStringLiteral("家/backup")))
                           .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                           .value(0)
                           .toUtf8();
    const Run imported = Tool(dir_, "qinghe-import", {"--home", "家", Fixture("alipay_2019.csv")});
    QCOMPARE(imported.status, 0);
    QVERIFY(imported.out.contains(kAlipayFresh));

    const Run restored = Tool(dir_, "qinghe-restore", {"--home", "家", "--yes", restoreFrom});
    QVERIFY2(restored.status == 0, qPrintable(restored.err));
    // These are the WeChat bill's 1 income and 5 expenses; with the Alipay rows it would be 2 and
    // 7.
    QVERIFY2(restored.out.contains(QStringLiteral("备份内容：收入 1 条，支出 5 条，收入项 9 个，支出项 13 个")),
             qPrintable(restored.out));
    // The restore must take back the record of imported rows together with the ledgers. Were that
    // record left alone, the 3 Alipay rows would count as already imported and could not return to
    // the ledgers.
    const Run again = Tool(dir_, "qinghe-import", {"--home", "家", Fixture("alipay_2019.csv")});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.contains(kAlipayFresh), qPrintable(again.out));
    QVERIFY(again.out.contains(QStringLiteral("导入完成：收入账本新增 1 笔，支出账本新增 2 笔，未导入 2 笔。")));
    QVERIFY(Tool(dir_, "qinghe-import", {"--home", "家", Fixture("alipay_2019.csv")}).out.contains(kAlipaySeen));
}

void BackupToolsTest::anOldBackupRestoresAndItsBillsImportAgain()
{
    // Gives the base a record of these rows before the restore. If it outlived the ledgers it
    // describes, the second import would report 3 rows already imported instead of 0.
    QCOMPARE(Tool(dir_, "qinghe-import", {"--home", "家", Fixture("alipay_2019.csv")}).status, 0);
    const Run restored =
        Tool(dir_, "qinghe-restore",
             {"--home", "家", "--yes", QByteArrayLiteral(QINGHE_BACKUP_FIXTURES "/backup_without_import_files")});
    QVERIFY2(restored.status == 0, qPrintable(restored.err));
    const Run again = Tool(dir_, "qinghe-import", {"--home", "家", Fixture("alipay_2019.csv")});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.contains(kAlipayFresh), qPrintable(again.out));
}

void BackupToolsTest::everyToolKeepsTheExitRule_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QByteArray bill = Fixture("alipay_2019.csv");
    const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    // Status 0 means done, 1 that the work failed, 2 that the arguments were wrong. An empty
    // message is contained in any text, so the rows for 0 ask nothing of stderr.
    row("backup done") << QByteArray("qinghe-backup") << QByteArrayList{"--home", "家"} << 0 << QString();
    row("backup: unknown option") << QByteArray("qinghe-backup") << QByteArrayList{"--frob"} << 2
                                  << QStringLiteral("未知的选项 frob");
    row("backup: no base directory") << QByteArray("qinghe-backup") << QByteArrayList{"--home", "别处"} << 1
                                     << QStringLiteral("无法进入目录 别处");
    row("restore: no path") << QByteArray("qinghe-restore") << QByteArrayList{"--home", "家"} << 2
                            << QStringLiteral("需要一个备份的路径");
    row("restore: no backup there") << QByteArray("qinghe-restore") << QByteArrayList{"--home", "家", "--yes", "无"}
                                    << 1 << QStringLiteral("找不到备份");
    row("import done") << QByteArray("qinghe-import") << QByteArrayList{"--home", "家", bill} << 0 << QString();
    row("import: no bill") << QByteArray("qinghe-import") << QByteArrayList{"--home", "家"} << 2
                           << QStringLiteral("没有给出账单文件");
    // This directory can be entered but holds the base only in its subfolder 家, whereas 别处 above
    // already fails on entering.
    row("import: not a base directory") << QByteArray("qinghe-import") << QByteArrayList{"--home", ".", bill} << 1
                                        << QStringLiteral("不是青禾账本的基本目录");
    row("export done") << QByteArray("qinghe-export") << QByteArrayList{"--home", "家", "出.csv"} << 0 << QString();
    row("export: no file") << QByteArray("qinghe-export") << QByteArrayList{"--home", "家"} << 2
                           << QStringLiteral("要给出一个（只一个）.csv 或 .xlsx 文件");
    // There is no --home and the working directory is not a base, yet 2 is expected: the option's
    // value is judged before the directory.
    row("export: bad ledger") << QByteArray("qinghe-export") << QByteArrayList{"--ledger", "别的", "出.csv"} << 2
                              << QStringLiteral("--ledger 只能是 收入、支出 或 全部");
    row("setup done") << QByteArray("qinghe-setup") << QByteArrayList{"新家"} << 0 << QString();
    row("setup: two directories") << QByteArray("qinghe-setup") << QByteArrayList{"甲", "乙"} << 2
                                  << QStringLiteral("只能给出一个目录");
    row("setup: a file in the way") << QByteArray("qinghe-setup") << QByteArrayList{"家/data/收入数据库.edb/x"} << 1
                                    << QStringLiteral("无法布置");
}

void BackupToolsTest::everyToolKeepsTheExitRule()
{
    QFETCH(QByteArray, tool);
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const Run run = Tool(dir_, tool.constData(), arguments);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    if (status == 2)
        QVERIFY2(run.err.contains(QStringLiteral("请用 %1 --help 查看用法。").arg(QString::fromLatin1(tool))),
                 qPrintable(run.err));
    // Help must work outside a base directory too, since dir_ itself is not one.
    const Run help = Tool(dir_, tool.constData(), {"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.startsWith(QStringLiteral("用法：") + QString::fromLatin1(tool)));
    QVERIFY(help.out.contains(QStringLiteral("退出状态：\n  0  完成\n  1  工作失败")));
}

void BackupToolsTest::aBaseDirectoryNamedByBytesIsTheOneUsed_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArray>("made"); // a file inside the base directory afterwards
    // For the backup with --to and for the export, the test replaces both the target argument and
    // made, so that its two passes write to different names.
    QTest::newRow("daily backup") << QByteArray("qinghe-backup") << QByteArrayList{} << QByteArray("backup");
    QTest::newRow("backup to a folder") << QByteArray("qinghe-backup") << QByteArrayList{"--to", "备份"}
                                        << QByteArray("备份/备份清单.txt");
    QTest::newRow("import") << QByteArray("qinghe-import") << QByteArrayList{Fixture("alipay_2019.csv")}
                            << QByteArray("data/账单导入记录.edb");
    QTest::newRow("export") << QByteArray("qinghe-export") << QByteArrayList{"出.csv"} << QByteArray("出.csv");
    QTest::newRow("restore") << QByteArray("qinghe-restore")
                             << QByteArrayList{"--yes",
                                               QByteArrayLiteral(QINGHE_BACKUP_FIXTURES "/backup_without_import_files")}
                             << QByteArray("backup");
    QTest::newRow("setup") << QByteArray("qinghe-setup") << QByteArrayList{} << QByteArray("data/收入数据库.edb");
}

void BackupToolsTest::aBaseDirectoryNamedByBytesIsTheOneUsed()
{
    QFETCH(QByteArray, tool);
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArray, made);
    // "b\xff" is not UTF-8; text would read it as the sibling "b\uFFFD", which holds a base too.
    const QByteArray odd = dir_ + "/b\xff";
    const QByteArray sibling = dir_ + "/b\xef\xbf\xbd";
    // Both names arrive as raw bytes and make two bases side by side. A tool that turned its path
    // into text would work on the sibling and still exit with 0, so the status alone proves
    // little.
    QCOMPARE(Tool(dir_, "qinghe-setup", {"b\xff"}).status, 0);
    QCOMPARE(Tool(dir_, "qinghe-setup", {"b\xef\xbf\xbd"}).status, 0);
    QCOMPARE(Tool(odd, "qinghe-import", {Fixture("wechat_2022.csv")}).status, 0);
    const auto siblingBefore = Tree(sibling);
    for (const bool byHome : {true, false}) {
        // Named by --home from the folder above, or the working directory itself.
        QByteArrayList all = arguments;
        // Setup takes its directory as a plain argument, the other tools through --home. In the
        // second pass the arguments name no base, and the working directory decides.
        if (byHome && tool != "qinghe-setup")
            all = QByteArrayList{"--home", odd} + arguments;
        if (byHome && tool == "qinghe-setup")
            all = QByteArrayList{odd};
        const QByteArray where = byHome ? dir_ : odd;
        // A target named relative to where the tool was started.
        const QByteArray target = byHome ? "出1" : "出2";
        // The daily backup has no arguments and must be left out: last() would overwrite the
        // --home value in the first pass and meet an empty list in the second.
        if (tool == "qinghe-backup" && !arguments.isEmpty())
            all.last() = target;
        if (tool == "qinghe-export")
            all.last() = target + ".csv";
        const Run run = Tool(where, tool.constData(), all);
        QVERIFY2(run.status == 0, qPrintable(run.err));
    }
    // The first pass starts in dir_, so 出1 lands beside the base; the second starts in odd, so 出2
    // lands inside it and is checked below through made.
    if (tool == "qinghe-backup" && !arguments.isEmpty()) {
        QVERIFY(ExistsInside(dir_, "出1/备份清单.txt"));
        made = "出2/备份清单.txt";
    }
    if (tool == "qinghe-export") {
        QCOMPARE(BytesInside(dir_, "出1.csv").count('\n'), 7); // the heading and the six WeChat rows
        made = "出2.csv";
    }
    QVERIFY2(ExistsInside(odd, made), made.constData());
    // Catches files added, removed or altered in the sibling by either pass.
    QVERIFY(Tree(sibling) == siblingBefore);
}

QTEST_GUILESS_MAIN(BackupToolsTest)
#include "test_backup_tools.moc"
