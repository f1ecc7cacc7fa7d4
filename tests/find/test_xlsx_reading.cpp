/*
 * Exports ledger records as an xlsx workbook and reads the result back with a separate reader
 * program, so the writer is judged by what another program finds in the file. A test writes its
 * ledgers into a fresh temporary base, Export turns them into a workbook there, and ReadWorkbook
 * returns the sheets as typed cell texts such as "N12.5" to compare. Both helpers report failure
 * through what they return, and the tests check that before they index a row.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "find/export_target.h"
#include "find/find_filter.h"
#include "find/xlsx_writer.h"
#include "support/temp_base.h"

namespace {

struct ReadSheet {
    QString name;
    QList<QStringList> rows; // each cell typed by its first letter: D date, N number, T text
};

// The workbook as a reader that is not ours sees it; `unpreserved` takes the texts that
// spreadsheet programs would strip of their outer white space.
QList<ReadSheet> ReadWorkbook(const QString& path, QStringList* unpreserved = nullptr)
{
    QProcess reader;
    reader.start(QStringLiteral(QINGHE_READ_XLSX), {path});
    // A reader that fails, or takes more than 24 seconds, gives one sheet with the error in its
    // name and no rows. The tests expect two or three sheets, so they stop at the count and never
    // index a missing row.
    if (!reader.waitForFinished(24000) || reader.exitCode() != 0)
        return {{QStringLiteral("unreadable: ") + QString::fromUtf8(reader.readAllStandardError()), {}}};
    // Output that is not JSON gives an empty object here, and so an empty list of sheets.
    const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    if (unpreserved)
        for (const QJsonValue text : read[QStringLiteral("unpreserved")].toArray())
            *unpreserved << text.toString();
    QList<ReadSheet> sheets;
    for (const QJsonValue sheet : read[QStringLiteral("sheets")].toArray()) {
        ReadSheet read{sheet[QStringLiteral("name")].toString(), {}};
        for (const QJsonValue row : sheet[QStringLiteral("rows")].toArray()) {
            QStringList cells;
            for (const QJsonValue cell : row.toArray())
                cells << cell.toString();
            read.rows << cells;
        }
        sheets << read;
    }
    return sheets;
}

// Writes every record of both ledgers as a workbook at `path`.
QString Export(const QString& path, const XlsxShape& shape = {})
{
    RecordStore store;
    const FindData data = TakeFindData(store);
    ExportTarget target(path);
    // Begin, the writing and Commit run in this order, and the first failure ends the export with
    // its reason. The callers take an empty text as success.
    if (const Outcome<> begun = target.Begin(); !begun)
        return begun.Reason();
    if (const Outcome<qint64> written = WriteXlsx(data, FindRows(data, {}), target, shape); !written)
        return written.Reason();
    return target.Commit().Reason();
}

const QStringList kHeader{"T日期", "T金额", "T家庭成员", "T类别", "T备注"};

} // namespace

class XlsxReadingTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each data row too, so every text or date gets a base of its own.
    void init() { base_ = std::make_unique<TempBaseDirectory>(); }
    void cleanup() { base_.reset(); }
    void textsReadBackWhole_data();
    void textsReadBackWhole();
    void datesReadBack_data();
    void datesReadBack();
    void rowsAcrossBlocksAndSheets();

private:
    std::unique_ptr<TempBaseDirectory> base_;
};

void XlsxReadingTest::textsReadBackWhole_data()
{
    QTest::addColumn<QString>("text");
    // XML 1.0 cannot hold the control characters and noncharacters of the first four rows, not
    // even as character references, so they need an escape of the form _xHHHH_.
    QTest::newRow("U+0000") << QStringLiteral("前") + QChar(0x0) + QStringLiteral("后");
    QTest::newRow("U+0001 and U+000B") << QStringLiteral("a") + QChar(0x1) + QStringLiteral("b") + QChar(0xB);
    QTest::newRow("U+001F") << QChar(0x1F) + QStringLiteral("尾");
    QTest::newRow("U+FFFE and U+FFFF") << QStringLiteral("好\uFFFE茶\uFFFF");
    // Texts that already look like that escape must come back as typed: taken for an escape,
    // _x0041_ would read as A.
    QTest::newRow("a literal _x005F_") << QStringLiteral("_x005F_");
    QTest::newRow("literal _x0041_ and _x004a_") << QStringLiteral("甲_x0041_乙_x004a_丙");
    QTest::newRow("an unfinished _x00") << QStringLiteral("_x00_x_");
    QTest::newRow("ampersand") << QStringLiteral("A&B");
    QTest::newRow("angle brackets") << QStringLiteral("<b>粗</b> 1>0");
    QTest::newRow("entity-like text") << QStringLiteral("&amp; &lt;");
    QTest::newRow("leading space") << QStringLiteral(" 前空格");
    QTest::newRow("trailing space") << QStringLiteral("后空格 ");
    QTest::newRow("a line feed inside") << QStringLiteral("第一行\n第二行");
}

void XlsxReadingTest::textsReadBackWhole()
{
    QFETCH(QString, text);
    // The text goes in twice, as category and as note, so both columns are checked.
    WriteLedger(LedgerKind::Income, {Record(1, QDate(2026, 1, 2), "爸爸", text, text)});
    const QString path = base_->File("文字.xlsx");
    QCOMPARE(Export(path), QString());
    QStringList unpreserved;
    const QList<ReadSheet> sheets = ReadWorkbook(path, &unpreserved);
    QCOMPARE(unpreserved, QStringList());
    // A sheet for the expenses comes back too, though the test writes income alone. Row 0 is the
    // header, so the record is row 1.
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[0].rows.size(), 2);
    QCOMPARE(sheets[0].rows[1], (QStringList{"D2026-01-02", "N1", "T爸爸", "T" + text, "T" + text}));
}

void XlsxReadingTest::datesReadBack_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("read");
    QTest::newRow("2026-12-20") << QDate(2026, 12, 20) << "D2026-12-20";
    // Spreadsheets count a 29 February 1900 that never was, so day numbers before 1 March 1900 are
    // off. Those dates are expected as texts (T), later ones as date cells (D).
    QTest::newRow("1900-03-01, the first day counted right") << QDate(1900, 3, 1) << "D1900-03-01";
    QTest::newRow("1900-02-28") << QDate(1900, 2, 28) << "T1900-02-28";
    QTest::newRow("1900-01-01") << QDate(1900, 1, 1) << "T1900-01-01";
    QTest::newRow("1899-12-31") << QDate(1899, 12, 31) << "T1899-12-31";
    QTest::newRow("0001-01-01") << QDate(1, 1, 1) << "T0001-01-01";
}

void XlsxReadingTest::datesReadBack()
{
    QFETCH(QDate, date);
    QFETCH(QString, read);
    WriteLedger(LedgerKind::Expense, {Record(12.5, date, "妈妈", "餐饮", "午饭")});
    const QString path = base_->File("日期.xlsx");
    QCOMPARE(Export(path), QString());
    const QList<ReadSheet> sheets = ReadWorkbook(path);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[1].rows.size(), 2);
    QCOMPARE(sheets[1].rows[1], (QStringList{read, "N12.5", "T妈妈", "T餐饮", "T午饭"}));
}

// 4,000 records on sheets of 3,000 rows in blocks of 700: the first sheet is five blocks made
// on several threads, and the rest goes on to 收入2, with its own header, in two more.
void XlsxReadingTest::rowsAcrossBlocksAndSheets()
{
    std::vector<LedgerRecord> records;
    // A quarter is exact in binary, so the amounts print cleanly: record 7 has 7.25. The dates
    // start over after 2,000 records: record 1999 has 2025-06-22 and record 2000 has 2020-01-01
    // again.
    for (int i = 0; i < 4000; ++i)
        records.push_back(Record(i + 0.25, QDate(2020, 1, 1).addDays(i % 2000), i % 2 ? "妈妈" : "爸爸", "工资",
                                 QStringLiteral("第%1条 & <备注>").arg(i)));
    WriteLedger(LedgerKind::Income, records);
    WriteLedger(LedgerKind::Expense, {Record(7, QDate(2026, 5, 6), "乖乖", "餐饮", "冰淇淋")});
    const QString path = base_->File("大.xlsx");
    QCOMPARE(Export(path, XlsxShape{3000, 700}), QString());
    const QList<ReadSheet> sheets = ReadWorkbook(path);
    QCOMPARE(sheets.size(), 3);
    QCOMPARE(sheets[0].name, QStringLiteral("收入"));
    QCOMPARE(sheets[1].name, QStringLiteral("收入2"));
    QCOMPARE(sheets[2].name, QStringLiteral("支出"));
    QCOMPARE(sheets[0].rows.size(), 3001);
    QCOMPARE(sheets[1].rows.size(), 1001);
    QCOMPARE(sheets[0].rows[0], kHeader);
    QCOMPARE(sheets[1].rows[0], kHeader);
    for (int i = 0; i < 4000; ++i) {
        // Record 2999 is the last row of the first sheet, rows[3000]; record 3000 is rows[1] of
        // the second, below its header.
        const QStringList& row = i < 3000 ? sheets[0].rows[i + 1] : sheets[1].rows[i - 3000 + 1];
        const QStringList expected{"D" + QDate(2020, 1, 1).addDays(i % 2000).toString(Qt::ISODate),
                                   "N" + QString::number(i) + ".25", i % 2 ? "T妈妈" : "T爸爸", "T工资",
                                   QStringLiteral("T第%1条 & <备注>").arg(i)};
        // A lost or shifted block shows as the first record out of place, and QFAIL ends the test
        // there with its number.
        if (row != expected)
            QFAIL(qPrintable(QStringLiteral("record %1: %2").arg(i).arg(row.join(u'|'))));
    }
    QCOMPARE(sheets[2].rows[1], (QStringList{"D2026-05-06", "N7", "T乖乖", "T餐饮", "T冰淇淋"}));
}

QTEST_GUILESS_MAIN(XlsxReadingTest)
#include "test_xlsx_reading.moc"
