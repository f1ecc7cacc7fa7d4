/*
 * Starts the setup program in a throwaway folder and compares its exit status, its messages and
 * the files it leaves with what is expected. Run does the starting for the tests; two of them take
 * their cases from the matching _data slot, one row a run. Status 0 means done, 1 that the
 * directory could not be laid out, 2 a wrong command line. Rows that lay nothing out also list the
 * folder, which must be empty.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// qinghe-setup run as a user runs it: its arguments, its exit status and what it lays out.
class SetupCommandTest final : public QObject {
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
    void unwritableDirectoryFails();
    void aPathTooLongFailsWithItsReasonAndLeavesNothing_data();
    void aPathTooLongFailsWithItsReasonAndLeavesNothing();

private:
    // The result is the exit code, or -1 when the program did not start, crashed or took more than
    // 30 seconds. The two buffers are filled just on a normal exit and may be null when a caller
    // has no use for them.
    static int Run(const QString& workingDirectory, const QStringList& arguments, QByteArray* output = nullptr,
                   QByteArray* errors = nullptr);
};

int SetupCommandTest::Run(const QString& workingDirectory, const QStringList& arguments, QByteArray* output,
                          QByteArray* errors)
{
    QProcess setup;
    setup.setWorkingDirectory(workingDirectory);
    setup.start(QStringLiteral(QINGHE_SETUP_PATH), arguments);
    if (!setup.waitForFinished(30000) || setup.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = setup.readAllStandardOutput();
    if (errors)
        *errors = setup.readAllStandardError();
    return setup.exitCode();
}

void SetupCommandTest::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("laidOut"); // the directory laid out, relative to the working one; "" for none
    QTest::addColumn<QString>("outputStart");
    QTest::newRow("a directory") << QStringList{"家"} << 0 << "家"
                                 << "";
    QTest::newRow("no argument: the current directory") << QStringList{} << 0 << "."
                                                        << "";
    // After -- a word that begins with a hyphen is a directory name, so this row and the next lay
    // out folders called -家 and --help.
    QTest::newRow("a hyphen name after --") << QStringList{"--", "-家"} << 0 << "-家"
                                            << "";
    QTest::newRow("--help after -- is a directory") << QStringList{"--", "--help"} << 0 << "--help"
                                                    << "";
    QTest::newRow("unknown option") << QStringList{"-x"} << 2 << ""
                                    << "";
    QTest::newRow("unknown long option") << QStringList{"--force", "家"} << 2 << ""
                                         << "";
    QTest::newRow("two directories") << QStringList{"甲", "乙"} << 2 << ""
                                     << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << ""
                          << "用法：qinghe-setup [目录]\n";
    // The help option wins over the directory beside it: the status is 0, yet 家 must not appear.
    QTest::newRow("short help beside a directory") << QStringList{"家", "-h"} << 0 << ""
                                                   << "用法：qinghe-setup";
    QTest::newRow("version") << QStringList{"--version"} << 0 << ""
                             << "qinghe-setup " QINGHE_VERSION "\n";
}

void SetupCommandTest::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, laidOut);
    QFETCH(QString, outputStart);
    // A new folder for each row, since a directory left by one row would break the empty listing
    // wanted by another.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QByteArray output;
    QCOMPARE(Run(work.path(), arguments, &output), status);
    QVERIFY2(output.startsWith(outputStart.toUtf8()), output.constData());
    const QDir dir(work.path());
    if (laidOut.isEmpty()) {
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    // For the row without an argument laidOut is ".", so the path checked is ./data/ or ./sysdata/
    // below the work folder. The file's name is the failure message and tells which of the eight
    // is missing.
    for (const char* file : {"data/收入数据库.edb", "data/收入项.edb", "data/支出数据库.edb", "data/支出项.edb",
                             "sysdata/help.txt", "sysdata/爸爸.jpg", "sysdata/妈妈.jpg", "sysdata/乖乖.jpg"})
        QVERIFY2(QFile::exists(dir.filePath(laidOut + QLatin1Char('/') + QString::fromUtf8(file))), file);
}

void SetupCommandTest::unwritableDirectoryFails()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // An ordinary file stands where the path needs a folder, so 文件/家 cannot be made whatever
    // rights the user has.
    QFile blocker(work.filePath(QStringLiteral("文件")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(Run(work.path(), {QStringLiteral("文件/家")}), 1);
    QCOMPARE(blocker.size(), 0);
}

void SetupCommandTest::aPathTooLongFailsWithItsReasonAndLeavesNothing_data()
{
    // In the first row 甲 and 乙 can be made before the 300-byte name fails, so there is something
    // to take back. In the last, both names fit in 255 bytes, but a base of 480 bytes plus 25 for
    // /data/支出数据库.edb plus 8 for -journal makes 513, one more than SQLite's 512.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("reason");
    // A single name may have at most 255 bytes.
    QTest::newRow("a name too long") << QStringLiteral("甲/乙/") + QString(300, u'a') + QStringLiteral("/家")
                                     << QStringLiteral("无法建立文件夹“") + QString(300, u'a') +
                                            QStringLiteral("”：名称太长（一个名称最多 255 字节）");
    // SQLite opens a data file by a full path of at most 512 bytes, its journal's name included.
    const QString tooLong = QStringLiteral("路径太长（超过系统允许的 512 字节），数据文件无法打开");
    // 24 folders of 200 bytes each: 4800 bytes, more than a whole path may have (4096).
    QTest::newRow("a path too long for the system") << QStringList(24, QString(200, u'a')).join(u'/') << tooLong;
    // Two folders of 230 bytes below the temporary folder: a base directory of some 480 bytes.
    QTest::newRow("a 480-byte path") << QString(230, u'a') + u'/' + QString(230, u'b') << tooLong;
}

void SetupCommandTest::aPathTooLongFailsWithItsReasonAndLeavesNothing()
{
    QFETCH(QString, relative);
    QFETCH(QString, reason);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QByteArray errors;
    QCOMPARE(Run(work.path(), {relative}, nullptr, &errors), 1);
    const QString message = QString::fromUtf8(errors);
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("这次建立的文件都已删去")), qPrintable(message));
    // Hidden entries count here too, so a leftover whose name begins with a dot would fail the
    // test.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(SetupCommandTest)
#include "test_setup_command.moc"
