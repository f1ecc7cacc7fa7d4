/*
 * Checks the wording that the command-line programs share: help and usage errors in Chinese,
 * option descriptions in one column, and a clear reason for a path that is too long. Tool runs one
 * program and returns its status and both streams. EnglishTexts looks there for leftovers of the
 * parser's English, while DescriptionColumns and DisplayWidth turn a help text into column
 * numbers. The last test builds a directory of its own, lays it out with qinghe-setup and moves it
 * before it calls qinghe-export.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// qinghe-setup has to stay first: the rows for --home skip it with mid(1).
const QStringList kPrograms{"qinghe-setup",   "qinghe-import", "qinghe-export", "qinghe-backup",
                            "qinghe-restore", "qinghe-server", "qinghe-budget", "qinghe-recurring"};

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run Tool(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QINGHE_TOOLS_DIR) + u'/' + program, arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The parser's own English texts found in what a program printed.
QStringList EnglishTexts(const QString& text)
{
    // A text with "Unknown options" gives two entries, as it holds "Unknown option" too. Callers
    // want an empty list, so the double count does not matter.
    QStringList found;
    for (const char* english : {"Usage:", "Options:", "Arguments:", "Displays ", "Unknown option", "Missing value",
                                "Unexpected value", "Unknown options"})
        if (text.contains(QLatin1String(english)))
            found << QString::fromLatin1(english);
    return found;
}

// Columns a text takes on a terminal: the CJK ideographs and full-width forms take two.
int DisplayWidth(const QString& text)
{
    // "  --home <目录>" is 13 characters but 15 columns, as 目 and 录 take two each. A character
    // beyond 16 bits arrives as two halves counted one each, which also makes two.
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        width += (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFF60) ? 2 : 1;
    }
    return width;
}

// The column at which each option's description starts, by option.
QMap<QString, int> DescriptionColumns(const QString& help)
{
    // The key is the first word of the line: the two leading spaces make fields 0 and 1 empty, so
    // field 2 of "  --home <目录>" is "--home", without the value's name.
    QMap<QString, int> columns;
    // The lazy part ends at the first run of two or more spaces, so the single space in "--home
    // <目录>" does not end the option. The captured text includes the padding, so its width is where
    // the description starts.
    static const QRegularExpression optionLine(QStringLiteral("^(  -\\S.*?  +)\\S"));
    for (const QString& line : help.split(u'\n'))
        if (const QRegularExpressionMatch match = optionLine.match(line); match.hasMatch())
            columns[line.section(u' ', 2, 2)] = DisplayWidth(match.captured(1));
    return columns;
}

} // namespace

// What every command-line program says, in its help and when the command line is wrong.
class ToolTextsTest final : public QObject {
    Q_OBJECT
private slots:
    void helpIsChinese_data();
    void helpIsChinese();
    void wrongCommandLinesAreToldInChinese_data();
    void wrongCommandLinesAreToldInChinese();
    void helpNamesTheProgramAndLinesUpItsOptions_data();
    void helpNamesTheProgramAndLinesUpItsOptions();
    void aBaseMovedPastThePathLimitIsSaidToBeTooDeep();

private:
    // No base directory is laid out in this folder, so wrong arguments must give status 2 even
    // where a program would have no data to work on.
    QTemporaryDir folder_;
};

void ToolTextsTest::helpIsChinese_data()
{
    QTest::addColumn<QString>("program");
    for (const QString& program : kPrograms)
        QTest::newRow(qPrintable(program)) << program;
}

void ToolTextsTest::helpIsChinese()
{
    QFETCH(QString, program);
    const Run help = Tool(program, {QStringLiteral("--help")}, folder_.path());
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.contains(QStringLiteral("用法")), qPrintable(help.out));
    QVERIFY2(help.out.contains(QStringLiteral("选项")), qPrintable(help.out));
    QCOMPARE(EnglishTexts(help.out), QStringList());
}

void ToolTextsTest::wrongCommandLinesAreToldInChinese_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    for (const QString& program : kPrograms)
        QTest::addRow("%s: an unknown option", qPrintable(program))
            << program << QStringList{"--bogus"} << QStringLiteral("未知的选项");
    for (const QString& program : kPrograms.mid(1))
        QTest::addRow("%s: --home without its value", qPrintable(program)) << program << QStringList{"--home"} << "";
    // The value begins with a hyphen like an option, yet the message must call it a negative
    // amount and not an unknown option.
    QTest::newRow("a negative category budget")
        << "qinghe-budget" << QStringList{"--set", "餐饮", "-5"} << QStringLiteral("-5 是负数：金额不能小于 0");
    QTest::newRow("a negative total budget with cents")
        << "qinghe-budget" << QStringList{"--set-total", "-5.5"} << QStringLiteral("-5.5 是负数：金额不能小于 0");
}

void ToolTextsTest::wrongCommandLinesAreToldInChinese()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    const Run run = Tool(program, arguments, folder_.path());
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("--help 查看用法")), qPrintable(run.err));
    QCOMPARE(EnglishTexts(run.err), QStringList());
}

void ToolTextsTest::helpNamesTheProgramAndLinesUpItsOptions_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("valued"); // an option whose value has a Chinese name
    QTest::addColumn<QString>("bare");   // one without a value
    QTest::newRow("qinghe-budget") << "qinghe-budget"
                                   << "--home <目录>"
                                   << "--copy-last";
    QTest::newRow("qinghe-recurring") << "qinghe-recurring"
                                      << "--category <类别>"
                                      << "--dry-run";
}

void ToolTextsTest::helpNamesTheProgramAndLinesUpItsOptions()
{
    QFETCH(QString, program);
    QFETCH(QString, valued);
    QFETCH(QString, bare);
    const Run help = Tool(program, {QStringLiteral("--help")}, folder_.path());
    QCOMPARE(help.status, 0);
    QCOMPARE(help.out.section(u'\n', 0, 0), QStringLiteral("用法：%1 [选项]").arg(program));
    QVERIFY2(help.out.contains(QStringLiteral("  ") + valued + QStringLiteral("  ")), qPrintable(help.out));
    const QMap<QString, int> columns = DescriptionColumns(help.out);
    // Checked first because value() gives 0 for a missing key: two missing options would compare
    // equal.
    QVERIFY2(columns.contains(valued.section(u' ', 0, 0)) && columns.contains(bare), qPrintable(help.out));
    QCOMPARE(columns.value(valued.section(u' ', 0, 0)), columns.value(bare));
    // A set of one element means one column for the whole help. Padding by character count would
    // push the description beside 目录 or 类别 two columns to the right and give the set a second
    // number.
    QCOMPARE(QSet<int>(columns.cbegin(), columns.cend()).size(), 1);
}

// A base directory laid out where it fits, then moved (with its parent) so deep that its data
// files' paths pass SQLite's 512 bytes: the reason is the path's length, not a bare refusal.
void ToolTextsTest::aBaseMovedPastThePathLimitIsSaidToBeTooDeep()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = root.filePath(QStringLiteral("base"));
    QVERIFY(QDir().mkpath(base));
    QCOMPARE(Tool(QStringLiteral("qinghe-setup"), {}, base).status, 0);
    // 492 bytes in all, with the moved base at the end.
    QString deep = root.path();
    // From a root of 30 bytes, eight steps of 51 give 438, then a slash and 53 letters end at 492.
    // A shorter root than 432 bytes stops the loop between 432 and 482, which leaves a last name
    // of 9 to 59 bytes.
    while (QFile::encodeName(deep).size() < 492 - 60)
        deep += QStringLiteral("/") + QString(50, u'd');
    deep += u'/' + QString(491 - QFile::encodeName(deep).size(), u'e');
    QCOMPARE(QFile::encodeName(deep).size(), 492);
    // A rename needs the parent to exist and the last name to be free, so the parent alone is
    // made.
    QVERIFY(QDir().mkpath(QFileInfo(deep).path()));
    QVERIFY(QDir().rename(base, deep));
    const Run run = Tool(QStringLiteral("qinghe-export"), {QStringLiteral("out.csv")}, deep);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("路径太长")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(ToolTextsTest)
#include "test_tool_texts.moc"
