/*
 * Exports found records to CSV and XLSX files and reads them back by means independent of the
 * writers: a small CSV parser, the unzip program and Qt's XML reader. Before each test a fresh
 * base directory gets the fixture ledgers, and their records are taken into data_; FindRows then
 * picks rows from it and ExportRows writes them. Tests that change a ledger afterwards must take
 * data_ again, or they would export the old records. Other tests cover failed exports, targets
 * that are links or the program's own files, and the command-line tool run as a separate process.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <unistd.h>

#include "base/version.h"
#include "find/csv_writer.h"
#include "find/export_file.h"
#include "find/find_filter.h"
#include "support/file_helpers.h"
#include "support/full_disk.h"
#include "support/temp_base.h"

namespace {

// A reader of RFC 4180 text kept apart from the writer: records of fields, CRLF between records.
QList<QStringList> ReadCsv(const QString& text)
{
    // One pass with a single state, inside quotes or outside. Fields and records are closed only
    // by separators found outside quotes.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Must be tested before the lone quote: inside quotes a pair stands for one quote
            // character and the field goes on, while a single one closes it. The extra step skips
            // the second of the pair.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // Only CR followed by LF ends a record; either one alone is kept as text of the field.
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // A last record without its CRLF is not returned, so the record counts in the tests also
    // depend on the final line end.
    return records;
}

QByteArray Unzipped(const QString& archive, const QString& member)
{
    // Needs the unzip program on the path; -p sends the member's bytes to standard output. If it
    // fails, the result is typically empty and the checks on expected content fail.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

void WriteFixture()
{
    // Two income and seven expense records, nine in all. Between them, their texts hold a comma,
    // quotes, a line feed and each leading character that the CSV writer prefixes; the amount -5
    // shows that numbers are not.
    WriteLedger(LedgerKind::Income, {Record(3000, QDate(2026, 12, 20), "爸爸", "工资", "年终, 奖"),
                                     Record(-5, QDate(2026, 3, 15), "妈妈", "=坏", "-减去")});
    WriteLedger(LedgerKind::Expense, {Record(88.5, QDate(2026, 12, 1), "乖乖", "餐饮", "他说\"好\""),
                                      Record(12.25, QDate(2026, 11, 2), "爸爸", "服装", "第一行\n第二行"),
                                      Record(1, QDate(2026, 11, 3), "爸爸", "餐饮", "=1+1"),
                                      Record(2, QDate(2026, 11, 4), "爸爸", "餐饮", "+86 电话"),
                                      Record(3, QDate(2026, 11, 5), "爸爸", "餐饮", "@某人"),
                                      Record(4, QDate(2026, 11, 6), "爸爸", "餐饮", "\t制表"),
                                      Record(5, QDate(2026, 11, 7), "爸爸", "餐饮", "\r回车")});
}

} // namespace

class FindExportTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void csvFields_data();
    void csvFields();
    void csvReadsBack();
    void xlsxCellsAndLayout();
    void failedExportLeavesTheOldFile_data();
    void failedExportLeavesTheOldFile();
    void unwritablePlaceAndUnknownSuffix();
    void ownFilesAreRefused_data();
    void ownFilesAreRefused();
    void linkIsReplacedNotWrittenThrough_data();
    void linkIsReplacedNotWrittenThrough();
    void xlsxEscapesWhatXmlCannotHold();
    void longNoteCutInXlsxOnly();
    void commandLine();

private:
    // Held by pointer so that each test gets a new directory, while the store and the data are
    // members reused from test to test.
    std::unique_ptr<TempBaseDirectory> base_;
    RecordStore store_;
    FindData data_;
};

void FindExportTest::init()
{
    // The directory must exist before the ledgers are written, and the ledgers before their
    // records are taken.
    base_ = std::make_unique<TempBaseDirectory>();
    WriteFixture();
    data_ = TakeFindData(store_);
}

void FindExportTest::cleanup()
{
    // The data and the store's open files go first, then the directory that holds those files.
    data_ = {};
    store_.CloseAll();
    base_.reset();
}

void FindExportTest::csvFields_data()
{
    // Two rules apply in order. A text starting with =, +, -, @, tab or CR gets an apostrophe,
    // which keeps a spreadsheet from reading it as a formula; then a field holding a comma, quote,
    // CR or LF is quoted. So =A1,B1 becomes '=A1,B1 and then gains quotes around the whole,
    // apostrophe included.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "餐饮" << true << QByteArray("餐饮");
    QTest::newRow("comma") << "a,b" << true << QByteArray("\"a,b\"");
    // The two inner quotes are doubled and the field is wrapped, which gives six quotes in all.
    QTest::newRow("quote") << "说\"好\"" << true << QByteArray("\"说\"\"好\"\"\"");
    QTest::newRow("line feed") << "a\nb" << true << QByteArray("\"a\nb\"");
    QTest::newRow("CRLF") << "a\r\nb" << true << QByteArray("\"a\r\nb\"");
    QTest::newRow("=") << "=1+1" << true << QByteArray("'=1+1");
    QTest::newRow("+") << "+1" << true << QByteArray("'+1");
    QTest::newRow("-") << "-1" << true << QByteArray("'-1");
    QTest::newRow("@") << "@x" << true << QByteArray("'@x");
    QTest::newRow("tab") << "\tx" << true << QByteArray("'\tx");
    QTest::newRow("CR, prefixed and quoted") << "\rx" << true << QByteArray("\"'\rx\"");
    QTest::newRow("formula with comma") << "=A1,B1" << true << QByteArray("\"'=A1,B1\"");
    // Only the first character counts, so an equals sign further in brings no apostrophe.
    QTest::newRow("= inside") << "a=b" << true << QByteArray("a=b");
    // The same minus sign that is prefixed in a text stays bare here, because isText is false;
    // otherwise amounts would arrive as texts.
    QTest::newRow("negative number") << "-5" << false << QByteArray("-5");
    QTest::newRow("empty") << "" << true << QByteArray("");
}

void FindExportTest::csvFields()
{
    QFETCH(QString, value);
    QFETCH(bool, isText);
    QFETCH(QByteArray, field);
    QByteArray out;
    AppendCsvField(out, value, isText);
    QCOMPARE(out, field);
}

void FindExportTest::csvReadsBack()
{
    const QString path = base_->File("导出.csv");
    // An empty filter lets every record through.
    std::vector<RowRef> rows = FindRows(data_, {});
    QCOMPARE(ExportRows(data_, rows, path).Reason(), QString());
    const QByteArray bytes = FileBytes(path);
    // The byte order mark lets spreadsheet programs recognise UTF-8. It is cut off below as three
    // bytes before parsing.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF日期,收/支,金额,家庭成员,类别,备注\r\n"));
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QStringList> records = ReadCsv(QString::fromUtf8(bytes.mid(3)));
    // The header, two income records and seven expenses.
    QCOMPARE(records.size(), 10);
    for (const QStringList& record : records)
        QCOMPARE(record.size(), 6);
    QCOMPARE(records[1], (QStringList{"2026-12-20", "收入", "3000", "爸爸", "工资", "年终, 奖"}));
    // The amount -5 keeps its sign as it is, while the category and the note, being texts, get the
    // apostrophe.
    QCOMPARE(records[2], (QStringList{"2026-03-15", "收入", "-5", "妈妈", "'=坏", "'-减去"}));
    QCOMPARE(records[3], (QStringList{"2026-12-01", "支出", "88.5", "乖乖", "餐饮", "他说\"好\""}));
    QCOMPARE(records[4][5], QStringLiteral("第一行\n第二行"));
    QCOMPARE(records[4][2], QStringLiteral("12.25"));
    // Records 5 to 9 are the last five expenses, one for each of =, +, @, tab and CR at the start
    // of the note.
    QStringList notes;
    for (qsizetype r = 5; r < records.size(); ++r)
        notes << records[r][5];
    QCOMPARE(notes, (QStringList{"'=1+1", "'+86 电话", "'@某人", "'\t制表", "'\r回车"}));
}

void FindExportTest::xlsxCellsAndLayout()
{
    const QString path = base_->File("导出.xlsx");
    FindFilter filter;
    // Leaves out the category =坏, so the second income record must be missing and the income sheet
    // must end at row 2.
    filter.categories = {"工资", "餐饮", "服装"};
    QCOMPARE(ExportRows(data_, FindRows(data_, filter), path).Reason(), QString());
    const QString workbook = QString::fromUtf8(Unzipped(path, "xl/workbook.xml"));
    // The income sheet must come first, since the checks below read sheet1.xml as income and
    // sheet2.xml as expenses.
    QVERIFY2(workbook.contains(QRegularExpression("<sheet name=\"收入\"[^>]*/><sheet name=\"支出\"")),
             qPrintable(workbook));
    const QString income = QString::fromUtf8(Unzipped(path, "xl/worksheets/sheet1.xml"));
    QVERIFY2(income.contains("ySplit=\"1\""), "the header row is frozen");
    for (const char* header : {"日期", "金额", "家庭成员", "类别", "备注"})
        QVERIFY2(income.contains(QStringLiteral("<t>%1</t>").arg(QString::fromUtf8(header))), header);
    // 2026-12-20 is day 46376 of the workbook calendar; the amount is a number, not a text.
    QVERIFY2(income.contains(QRegularExpression("<c r=\"A2\" s=\"\\d+\"><v>46376</v></c>")), qPrintable(income));
    // The style number may be any, so that the writer is free to order its styles.
    QVERIFY(income.contains(QRegularExpression("<c r=\"B2\" s=\"\\d+\"><v>3000</v></c>")));
    QVERIFY(income.contains("<t>年终, 奖</t>"));
    QVERIFY2(!income.contains("r=\"A3\""), "only the rows that passed the filter");
    // Widths fit the longest text: the note 年终, 奖 is 8 wide (a Chinese character takes two), plus 2.
    QVERIFY2(income.contains(QRegularExpression("<col min=\"5\" max=\"5\" width=\"10\\.")), qPrintable(income));
    const QString expense = QString::fromUtf8(Unzipped(path, "xl/worksheets/sheet2.xml"));
    // Row 1 is the header and row 2 the 88.5 expense, so the second expense stands in row 3.
    QVERIFY(expense.contains(QRegularExpression("<c r=\"B3\" s=\"\\d+\"><v>12.25</v></c>")));
    QVERIFY(expense.contains("<t xml:space=\"preserve\">第一行\n第二行</t>") ||
            expense.contains("<t>第一行\n第二行</t>"));
    // Unlike in CSV, the text gets no apostrophe: a text cell is not evaluated, so it can hold the
    // note unchanged.
    QVERIFY(expense.contains("<t>=1+1</t>"));
    QVERIFY2(!expense.contains("<f>"), "no formula cells");
    const QString styles = QString::fromUtf8(Unzipped(path, "xl/styles.xml"));
    QVERIFY(styles.contains("formatCode=\"0.00\""));
    QVERIFY(styles.contains("formatCode=\"yyyy-mm-dd\""));
}

void FindExportTest::failedExportLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "旧.csv";
    QTest::newRow("xlsx") << "旧.xlsx";
}

void FindExportTest::failedExportLeavesTheOldFile()
{
    // Forty random bytes written as 80 hex digits in 3000 rows carry 120,000 bytes of randomness,
    // so even packed to half their length they pass the 16,384-byte limit set below.
    QFETCH(QString, name);
    // Notes that do not compress, so that the file must grow past the limit.
    QVERIFY(RunSql(LedgerPath(LedgerKind::Expense),
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                   "INSERT INTO \"记录\" SELECT i, '2026-01-01', '爸爸', '餐饮', hex(randomblob(40)) FROM n;"));
    // The rows were inserted behind the store's back, so the records are taken again before the
    // export.
    data_ = TakeFindData(store_, &data_);
    const QString path = base_->File(name);
    QVERIFY(WriteFileBytes(path, "the earlier export"));
    QString message;
    {
        // The limit lasts only for this block; the checks after it run with normal disk space.
        const FullDisk full(16 * 1024);
        message = ExportRows(data_, FindRows(data_, {}), path).Reason();
    }
    QVERIFY2(message.startsWith(QStringLiteral("无法导出到 ")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("磁盘已满")), qPrintable(message));
    QCOMPARE(FileBytes(path), QByteArray("the earlier export"));
    // Hidden files are listed too, so a temporary file left by the failed export would show up.
    // The ledgers do not, as they lie in the data subdirectory.
    const QStringList left = QDir(base_->Path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{name});
}

void FindExportTest::unwritablePlaceAndUnknownSuffix()
{
    // No rows are needed: the export has to fail on the target alone, for both formats.
    const QString missing = base_->File("没有这个目录/导出.csv");
    QVERIFY(ExportRows(data_, {}, missing).Reason().startsWith(QStringLiteral("无法导出到 ")));
    QVERIFY(ExportRows(data_, {}, base_->File("没有这个目录/导出.xlsx"))
                .Reason()
                .startsWith(QStringLiteral("无法导出到 ")));
    // The suffix chooses the format, so an unknown one is refused with a message naming the two
    // that are accepted, and no file is created.
    QVERIFY(ExportRows(data_, {}, base_->File("导出.txt")).Reason().contains(QStringLiteral(".csv 或 .xlsx")));
    QVERIFY(!QFile::exists(base_->File("导出.txt")));
}

void FindExportTest::ownFilesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("protectedFile"); // relative to the base directory
    QTest::addColumn<QString>("how");           // link: a symbolic link to it; hard: a hard link; in: the file itself
    QTest::newRow("csv linked to the income ledger") << "导出.csv"
                                                     << "data/收入数据库.edb"
                                                     << "link";
    QTest::newRow("xlsx linked to the expense ledger") << "导出.xlsx"
                                                       << "data/支出数据库.edb"
                                                       << "link";
    QTest::newRow("csv linked to a category file") << "导出.csv"
                                                   << "data/支出项.edb"
                                                   << "link";
    QTest::newRow("hard link to the income ledger") << "导出.csv"
                                                    << "data/收入数据库.edb"
                                                    << "hard";
    QTest::newRow("a backup, by a link") << "导出.xlsx"
                                         << "backup/2026-12-01/收入数据库.edb"
                                         << "link";
    // For the "in" rows the name stays unused, as the export goes straight to the protected path.
    // Neither file exists beforehand, so the place alone must cause the refusal.
    QTest::newRow("a new file in data/") << ""
                                         << "data/新.csv"
                                         << "in";
    QTest::newRow("a file in backup/") << ""
                                       << "backup/2026-12-01/收入数据库.edb.csv"
                                       << "in";
}

void FindExportTest::ownFilesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, protectedFile);
    QFETCH(QString, how);
    QVERIFY(QDir(base_->Path()).mkpath("backup/2026-12-01"));
    QVERIFY(QFile::copy(base_->File("data/收入数据库.edb"), base_->File("backup/2026-12-01/收入数据库.edb")));
    const QString guarded = base_->File(protectedFile);
    const QByteArray before = FileBytes(guarded);
    // The target is the guarded path itself unless a link is made; the assignments inside the two
    // link calls then point it at the link.
    QString target = guarded;
    if (how == u"link")
        QVERIFY(QFile::link(guarded, target = base_->File(name)));
    // A hard link is a second name for the same file, with no target path to follow, so comparing
    // resolved paths would not reveal it.
    if (how == u"hard")
        QCOMPARE(::link(QFile::encodeName(guarded).constData(), QFile::encodeName(target = base_->File(name))), 0);
    const QString message = ExportRows(data_, FindRows(data_, {}), target).Reason();
    QVERIFY2(message.startsWith(QStringLiteral("无法导出到 ")), qPrintable(message));
    QCOMPARE(FileBytes(guarded), before);
    // For a file that did not exist, equal bytes prove little; this shows that none was created.
    if (how == u"in")
        QVERIFY(!QFile::exists(guarded));
    // The refusal must leave the link in place too, not replace it with an export.
    if (how == u"link")
        QCOMPARE(QFileInfo(target).symLinkTarget(), guarded);
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(2));
}

void FindExportTest::linkIsReplacedNotWrittenThrough_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "链接.csv";
    QTest::newRow("xlsx") << "链接.xlsx";
}

void FindExportTest::linkIsReplacedNotWrittenThrough()
{
    QFETCH(QString, name);
    // A file outside data and backup, so the export is allowed, in contrast to the refused links
    // above.
    const QString elsewhere = base_->File("别处.txt");
    QVERIFY(WriteFileBytes(elsewhere, "someone else's file"));
    const QString target = base_->File(name);
    QVERIFY(QFile::link(elsewhere, target));
    QCOMPARE(ExportRows(data_, FindRows(data_, {}), target).Reason(), QString());
    QCOMPARE(FileBytes(elsewhere), QByteArray("someone else's file"));
    // The link gives way to a regular file, which is why the file it pointed to keeps its bytes.
    QVERIFY(!QFileInfo(target).isSymLink());
    const QByteArray written = FileBytes(target);
    // CSV starts with the byte order mark and its header, XLSX with the PK signature of a zip
    // archive.
    QVERIFY(name.endsWith(u".csv") ? written.startsWith("\xEF\xBB\xBF日期") : written.startsWith("PK"));
}

// Every cell text of a sheet, read by a strict XML reader; fails the test when it is not well-formed.
QStringList SheetTexts(const QByteArray& sheet)
{
    // Only t elements are collected, so dates and amounts, stored as numbers, do not appear in the
    // list.
    QStringList texts;
    QXmlStreamReader xml(sheet);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t")
            texts << xml.readElementText();
    // Any texts read before the error are replaced by one message, so a comparison fails and shows
    // the reason. Empty input counts as an error as well.
    if (xml.hasError())
        texts = QStringList{QStringLiteral("not well-formed: ") + xml.errorString()};
    return texts;
}

void FindExportTest::xlsxEscapesWhatXmlCannotHold()
{
    // XML 1.0 allows none of the first four special characters. The last one lies beyond U+FFFF
    // and takes two UTF-16 units in a QString, but it is legal and must come through unescaped.
    const QString bad = QStringLiteral("好\uFFFE\uFFFF") + QChar(0x01) + QChar(0x0B) + QStringLiteral("茶 \U0001F375");
    WriteLedger(LedgerKind::Income, {Record(1, QDate(2026, 1, 2), "爸爸", QStringLiteral("红包\uFFFF"), bad)});
    data_ = TakeFindData(store_, &data_);
    const QString path = base_->File("坏字.xlsx");
    QCOMPARE(ExportRows(data_, FindRows(data_, {}), path).Reason(), QString());
    const QStringList texts = SheetTexts(Unzipped(path, "xl/worksheets/sheet1.xml"));
    // As the sheet's own escapes, which every reader turns back into the characters.
    QCOMPARE(texts, (QStringList{"日期", "金额", "家庭成员", "类别", "备注", "爸爸", "红包_xFFFF_",
                                 "好_xFFFE__xFFFF__x0001__x000B_茶 \U0001F375"}));
    QVERIFY(!SheetTexts(Unzipped(path, "xl/worksheets/sheet2.xml")).join(' ').startsWith("not well-formed"));
}

void FindExportTest::longNoteCutInXlsxOnly()
{
    // The note is 40,001 characters long, and its last one differs from the rest, so finding it
    // later proves that nothing was cut.
    const QString note = QString(40000, QChar(u'长')) + QStringLiteral("尾");
    WriteLedger(LedgerKind::Income, {Record(1, QDate(2026, 1, 2), "爸爸", "工资", note),
                                     Record(2, QDate(2026, 1, 3), "妈妈", "工资", QString(32767, QChar(u'满')))});
    data_ = TakeFindData(store_, &data_);
    const std::vector<RowRef> rows = FindRows(data_, {});
    const QString xlsx = base_->File("长.xlsx");
    const Outcome<ExportMade> made = ExportRows(data_, rows, xlsx);
    QVERIFY2(made, qPrintable(made.Reason()));
    // The second income note has exactly 32,767 characters, which still fits, so only the first
    // one counts as cut.
    QCOMPARE(made->cutCells, qint64(1));
    QCOMPARE(ExportedText(*made, 9, xlsx),
             QStringLiteral("已导出 9 条记录到 %1；1 个单元格的文字超过了一格能容纳的 32767 个字符，已截断").arg(xlsx));
    const QStringList texts = SheetTexts(Unzipped(xlsx, "xl/worksheets/sheet1.xml"));
    // Five headers, then person, category and note for each of two records. The notes are
    // therefore at 5 + 2 = 7 and 8 + 2 = 10.
    QCOMPARE(texts.size(), 5 + 3 + 3);
    QCOMPARE(texts[7], QString(32767, QChar(u'长')));
    QCOMPARE(texts[10], QString(32767, QChar(u'满')));

    const QString csv = base_->File("长.csv");
    const Outcome<ExportMade> whole = ExportRows(data_, rows, csv);
    QVERIFY2(whole, qPrintable(whole.Reason()));
    QCOMPARE(whole->cutCells, qint64(0));
    QCOMPARE(ExportedText(*whole, 9, csv), QStringLiteral("已导出 9 条记录到 %1").arg(csv));
    QVERIFY(QString::fromUtf8(FileBytes(csv)).contains(note));
}

void FindExportTest::commandLine()
{
    const QString out = base_->File("命令行.csv");
    QProcess tool;
    // Run from another directory, so the ledgers must be found through --home and not the working
    // directory.
    tool.setWorkingDirectory(QDir::tempPath());
    // Both dates are inclusive and the repeated category options add up: the 服装 expense of 2
    // November and the 餐饮 ones of the 3rd and 4th remain, which with the header makes four
    // records.
    tool.start(QStringLiteral(QINGHE_EXPORT_TOOL),
               {"--home", base_->Path(), "--ledger", "支出", "--from", "2026-11-02", "--to", "2026-11-04", "--person",
                "爸爸", "--category", "餐饮", "--category", "服装", out});
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 0);
    const QList<QStringList> records = ReadCsv(QString::fromUtf8(FileBytes(out).mid(3)));
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[1][4], QStringLiteral("服装"));
    QCOMPARE(records[3][5], QStringLiteral("'+86 电话"));

    tool.start(QStringLiteral(QINGHE_EXPORT_TOOL), {"--version"});
    QVERIFY(tool.waitForFinished());
    QVERIFY(tool.readAllStandardOutput().contains(kQingheVersion));

    // Month 13 does not exist; the tool must name the option at fault and exit with 2.
    tool.start(QStringLiteral(QINGHE_EXPORT_TOOL), {"--home", base_->Path(), "--from", "2026-13-01", out});
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 2);
    QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains(QStringLiteral("--from 要一个日期")));
}

QTEST_GUILESS_MAIN(FindExportTest)
#include "test_find_export.moc"
