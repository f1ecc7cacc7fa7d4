

/*
 * Checks how bill files become rows or a refusal, from small committed fixtures and from bills
 * built in memory. Input goes in as a path through ReadBill, as bytes through ReadBillBytes, or as
 * a bare workbook through ReadFirstSheet, and what comes back is flattened to one line of text so
 * that a single comparison covers a whole row. Each slot ending in _data fills a table, and Qt
 * Test runs the slot of the same name once per table row. The tests share no state. Expected error
 * texts are compared in full, so rewording a message in the readers means changing it here too.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "bills/bill_reader.h"
#include "bills/bill_texts.h"
#include "bills/xlsx_reader.h"
#include "fuzz/stored_zip.h"

namespace {

// QINGHE_BILL_FIXTURES must be a string literal supplied by the build, because it is joined to the
// slash by literal concatenation. Names pass through QLatin1String, so fixture file names have to
// stay within Latin-1.
QString Fixture(const char* name) { return QStringLiteral(QINGHE_BILL_FIXTURES "/") + QLatin1String(name); }

// A row as "line time direction amount counterpart|goods|classification|status|order", or
// "line ?" for an unreadable row.
QString Rendered(const BillRow& row)
{
    // An unreadable row is compared by its line alone; its other fields are left out of the text.
    if (!row.readable)
        return QStringLiteral("%1 ?").arg(row.line);
    // The four texts go into one arg call, which fills its places in a single pass. Chained calls
    // would treat a "%1" inside a goods name as another place to fill.
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(row.line)
        .arg(row.TimeText(), DirectionName(row.direction), row.AmountText(),
             QStringList{row.counterpart, row.goods, row.classification, row.status, row.orderNumber}.join(u'|'));
}

// A workbook of the given shared strings (the <si> items) and sheet data (the <row> elements).
QByteArray Workbook(const QByteArray& sharedItems, const QByteArray& rows, const QByteArray& doctype = {})
{
    // The sheet is tied in by the id rId1, which the relationships part maps to
    // worksheets/sheet1.xml, so the id has to match in both parts. The optional doctype is put
    // before the sst root because XML allows a document type declaration only ahead of the root
    // element.
    return StoredZip(
        {{"xl/workbook.xml", R"(<workbook><sheets><sheet name="s" r:id="rId1" xmlns:r="r"/></sheets></workbook>)"},
         {"xl/_rels/workbook.xml.rels",
          R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
         {"xl/sharedStrings.xml", doctype + "<sst>" + sharedItems + "</sst>"},
         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}});
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test must be declared here
// under "private slots", and its table must carry the same name plus _data.
class BillReaderTest final : public QObject {
    Q_OBJECT
private slots:
    void readsEachLayout_data();
    void readsEachLayout();
    void amountIsTheDoubleNearestTheDecimal();
    void refusesWhatIsNoBill_data();
    void refusesWhatIsNoBill();
    void detectsByContentNotByName();
    void readsOnlyWholeTimesAndAmounts_data();
    void readsOnlyWholeTimesAndAmounts();
    void cutsLongFieldsWithoutPartingPairs_data();
    void cutsLongFieldsWithoutPartingPairs();
    void refusesWhatIsTooLargeToHold_data();
    void refusesWhatIsTooLargeToHold();
    void readsOddSheets_data();
    void readsOddSheets();
    void dayNumbersOnlyFromNumberCells_data();
    void dayNumbersOnlyFromNumberCells();
    void aStrayByteInUtf8IsReplacedAndSaid();
};

void BillReaderTest::readsEachLayout_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("row");

    const QString a23 = Fixture("alipay_2023.csv");
    // The source is carried as an int, and readsEachLayout casts the source it read the same way
    // before comparing.
    const int alipay = int(BillSource::Alipay);
    QTest::newRow("Alipay 2023: first row, order number's tab gone")
        << a23 << alipay << "zhangli@example.com" << 10 << 0
        << "22 2023-02-12 21:32:14 支出 49.74 美团|美团订单-外卖|餐饮美食|交易成功|2023021222001412345678";
    QTest::newRow("Alipay 2023: quoted goods with a comma")
        << a23 << alipay << "zhangli@example.com" << 10 << 2
        << "24 2023-02-14 12:00:00 支出 15.66 某某超市|纸巾,洗衣液|日用百货|交易关闭|2023021422001400000001";
    QTest::newRow("Alipay 2023: neutral row") << a23 << alipay << "zhangli@example.com" << 10 << 4
                                              << "26 2023-02-16 10:00:00 不计收支 100.00 "
                                                 "余额宝|转入余额宝|投资理财|交易成功|2023021622001400000003";
    QTest::newRow("Alipay 2023: bad date and amount") << a23 << alipay << "zhangli@example.com" << 10 << 6 << "28 ?";
    QTest::newRow("Alipay 2023: doubled quotes")
        << a23 << alipay << "zhangli@example.com" << 10 << 8
        << "30 2023-02-19 18:00:00 支出 32.00 某某服饰旗舰店|外套 \"冬季款\"|服饰装扮|交易成功|2023021922001400000007";

    const QString a19 = Fixture("alipay_2019.csv");
    QTest::newRow("Alipay before 2023: padding gone, payment time taken")
        << a19 << alipay << "13800000000" << 5 << 0
        << "6 2019-05-05 12:30:05 支出 36.50 饿了么|外卖订单|即时到账交易|交易成功|2019050522001400000001";
    QTest::newRow("Alipay before 2023: no payment time, creation time taken")
        << a19 << alipay << "13800000000" << 5 << 2
        << "8 2019-05-08 20:00:00 支出 59.00 某某书店|图书|支付宝担保交易|交易关闭|2019050822001400000003";
    // Here the count of 5 matters as much as the row, since footer lines taken for transactions
    // would raise it.
    QTest::newRow("Alipay before 2023: empty direction is neutral; footer not read")
        << a19 << alipay << "13800000000" << 5 << 3
        << "9 2019-05-09 10:00:00 不计收支 1000.00 余额宝|转入|即时到账交易|交易成功|2019050922001400000004";

    const int wechat = int(BillSource::WeChat);
    const QString w22 = Fixture("wechat_2022.csv");
    QTest::newRow("WeChat csv: BOM, currency sign, quoted comma")
        << w22 << wechat << "小丽" << 6 << 0
        << "18 2022-06-03 12:10:00 支出 28.16 瑞幸咖啡(某某店)|生椰拿铁, 大杯|商户消费|支付成功|"
           "4200001234202206030000000001";
    QTest::newRow("WeChat csv: / is neutral")
        << w22 << wechat << "小丽" << 6 << 2
        << "20 2022-06-06 09:00:00 不计收支 500.00 招商银行(1234)|/|零钱提现|提现已到账|2022060600000000000003";
    QTest::newRow("WeChat csv: quotes and a line break inside a field")
        << w22 << wechat << "小丽" << 6 << 4
        << "22 2022-06-08 19:00:00 支出 66.00 说\"好\"的店|晚饭\n两份|商户消费|支付成功|"
           "4200001234202206080000000005";
    QTest::newRow("WeChat csv: line after a broken field")
        << w22 << wechat << "小丽" << 6 << 5
        << "24 2022-06-09 08:00:00 支出 12.00 某某早餐|/|商户消费|支付成功|4200001234202206090000000006";

    const QString w23 = Fixture("wechat_2023.xlsx");
    QTest::newRow("WeChat xlsx: shared strings, rich text runs")
        << w23 << wechat << "小丽" << 5 << 0
        << "18 2023-04-01 12:00:00 支出 35.20 美团外卖|午饭|商户消费|支付成功|4200001234202304010000000001";
    // The expected text has the same form as for a csv bill: however the cells store time and
    // amount, the row shows a full date and time and two decimals.
    QTest::newRow("WeChat xlsx: time as a day number, amount as a number")
        << w23 << wechat << "小丽" << 5 << 1
        << "19 2023-04-02 12:00:00 收入 200.00 妈妈|/|转账|已收钱|1000050001202304020000000002";
    QTest::newRow("WeChat xlsx: inline string")
        << w23 << wechat << "小丽" << 5 << 2
        << "20 2023-04-03 08:00:00 支出 4.00 地铁站|/|扫二维码付款|支付成功|10001000012023040300000000003";
    QTest::newRow("WeChat xlsx: bad amount") << w23 << wechat << "小丽" << 5 << 4 << "22 ?";
}

void BillReaderTest::readsEachLayout()
{
    QFETCH(QString, file);
    QFETCH(int, source);
    QFETCH(QString, account);
    QFETCH(int, rowCount);
    QFETCH(int, index);
    QFETCH(QString, row);
    const BillReading reading = ReadBill(file);
    // On failure the reader's own error becomes the test message. The check also has to come
    // before the lines below, which dereference the optional bill.
    QVERIFY2(reading.bill, qPrintable(reading.error));
    QCOMPARE(int(reading.bill->source), source);
    QCOMPARE(reading.bill->account, account);
    // A failed QCOMPARE leaves the function, so a bill with too few rows stops here instead of
    // being indexed past its end.
    QCOMPARE(int(reading.bill->rows.size()), rowCount);
    QCOMPARE(Rendered(reading.bill->rows[size_t(index)]), row);
}

// The layout tests compare amounts as text; this one takes the number from Amount() and sets it
// against the literals 49.74 and 23.5.
void BillReaderTest::amountIsTheDoubleNearestTheDecimal()
{
    const BillReading reading = ReadBill(Fixture("alipay_2023.csv"));
    QVERIFY(reading.bill);
    QCOMPARE(reading.bill->rows[0].Amount(), 49.74);
    QCOMPARE(reading.bill->rows[1].Amount(), 23.5);
}

void BillReaderTest::refusesWhatIsNoBill_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << Fixture("empty.csv") << "文件是空的";
    QTest::newRow("binary") << Fixture("binary.csv") << "不是文本文件，也不是 xlsx 工作簿";
    // The same reason is expected for plain text and, below, for a workbook: both can be opened,
    // but neither has the row of column names that marks a bill.
    QTest::newRow("text of another kind")
        << Fixture("not_a_bill.csv") << "不是支付宝或微信支付的账单（找不到账单的列名行）";
    // Two different failures: this file opens as a zip but has no xl/workbook.xml, while the
    // truncated one in the next case cannot be opened as an archive at all.
    QTest::newRow("zip that is no workbook") << Fixture("not_a_workbook.xlsx") << "工作簿缺少 xl/workbook.xml";
    QTest::newRow("truncated workbook") << Fixture("truncated.xlsx") << "不是 xlsx 工作簿（无法作为压缩包打开）";
    QTest::newRow("workbook without a bill sheet")
        << Fixture("no_bill_sheet.xlsx") << "不是支付宝或微信支付的账单（找不到账单的列名行）";
    QTest::newRow("zip bomb") << Fixture("zip_bomb.xlsx") << "解压后的内容过大（可能是压缩炸弹）";
    QTest::newRow("missing") << Fixture("no_such_file.csv") << "无法读取文件";
}

void BillReaderTest::refusesWhatIsNoBill()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const BillReading reading = ReadBill(file);
    // A refusal has two sides, no bill and a reason, and both are checked.
    QVERIFY(!reading.bill);
    QCOMPARE(reading.error, reason);
}

void BillReaderTest::detectsByContentNotByName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("账单.csv"));
    // The workbook is copied under a .csv name, so a reader that went by the extension would treat
    // zip bytes as text and find no bill. The copy goes away with the temporary directory at the
    // end of the test.
    QVERIFY(QFile::copy(Fixture("wechat_2023.xlsx"), path));
    const BillReading reading = ReadBill(path);
    QVERIFY2(reading.bill, qPrintable(reading.error));
    QCOMPARE(reading.bill->source, BillSource::WeChat);
    QCOMPARE(reading.bill->rows.size(), size_t(5));
}

// Time and amount are put into the csv as they stand, so a value with a comma must bring its own
// quotes. The expected texts start with 3 because the transaction stands on the third line of the
// built bill.
void BillReaderTest::readsOnlyWholeTimesAndAmounts_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("row");
    const QString time = QStringLiteral("2023-01-01 10:00:00");
    const QString amount = QStringLiteral("¥1.00");
    const QString rest = QStringLiteral(" 店|物|商户消费|支付成功|1");
    // Common number parsers accept "nan" and "inf", so these cases make sure that such a value
    // never becomes a time.
    QTest::newRow("time NaN") << "nan" << amount << "3 ?";
    QTest::newRow("time -NaN") << "-nan" << amount << "3 ?";
    QTest::newRow("time infinite") << "inf" << amount << "3 ?";
    QTest::newRow("day number 1e308") << "1e308" << amount << "3 ?";
    // In the usual spreadsheet day count 2958465 is 9999-12-31, so this number is the first day
    // after year 9999.
    QTest::newRow("day number past 9999") << "2958466" << amount << "3 ?";
    // A text bill has no number cells, so a bare number is not taken as a time here. The same
    // 45000.5 is accepted from a workbook's number cell in dayNumbersOnlyFromNumberCells.
    QTest::newRow("day number in a text bill") << "45000.5" << amount << "3 ?";
    QTest::newRow("whole day number in a text bill") << "45000" << amount << "3 ?";
    QTest::newRow("exponent in a text bill") << "1e5" << amount << "3 ?";
    QTest::newRow("date without a time") << "2023-01-01" << amount << "3 ?";
    QTest::newRow("February 30") << "2023-02-30 10:00:00" << amount << "3 ?";
    QTest::newRow("year 0") << "0000-01-01 00:00:00" << amount << "3 ?";
    QTest::newRow("hour 24") << "2023-01-05 24:00:00" << amount << "3 ?";
    // The upper end of the range is still valid, in contrast to hour 24 just above, which is not
    // wrapped into the next day.
    QTest::newRow("last second of 9999") << "9999-12-31 23:59:59" << amount << "3 9999-12-31 23:59:59 支出 1.00" + rest;
    QTest::newRow("amount 1e308") << time << "1e308"
                                  << "3 ?";
    QTest::newRow("amount NaN") << time << "NaN"
                                << "3 ?";
    QTest::newRow("amount -0") << time << "-0"
                               << "3 ?";
    QTest::newRow("amount ¥-5") << time << "¥-5"
                                << "3 ?";
    // This value has 19 digits but is above 9223372036854775807, the largest signed 64-bit
    // integer, so a limit on digits alone would not keep it from overflowing.
    QTest::newRow("amount of 19 digits") << time << "9999999999999999999"
                                         << "3 ?";
    // Compare with the next case. 0.12345 lies about a third of a cent away from 0.12 and is
    // refused, while 0.30000000000000004, which is what 0.1 + 0.2 gives in doubles, is off by far
    // less than any cent and is read as 0.30.
    QTest::newRow("amount with a fraction of a cent") << time << "0.12345"
                                                      << "3 ?";
    QTest::newRow("amount with binary noise") << time << "0.30000000000000004"
                                              << "3 2023-01-01 10:00:00 支出 0.30" + rest;
    // The inner quotes keep the comma from splitting the field. Commas are accepted only as
    // thousands grouping: 1,200.50 passes, while 1,20.50 and ,120 in the cases below do not.
    QTest::newRow("amount with grouping commas") << time << "\"¥1,200.50\""
                                                 << "3 2023-01-01 10:00:00 支出 1200.50" + rest;
    QTest::newRow("amount with misplaced commas") << time << "\"1,20.50\""
                                                  << "3 ?";
    QTest::newRow("amount with a leading comma") << time << "\",120\""
                                                 << "3 ?";
    // Twelve digits before the point and two after it are still accepted and printed without loss.
    QTest::newRow("largest amount") << time << "999999999999.99"
                                    << "3 2023-01-01 10:00:00 支出 999999999999.99" + rest;
}

void BillReaderTest::readsOnlyWholeTimesAndAmounts()
{
    QFETCH(QString, time);
    QFETCH(QString, amount);
    QFETCH(QString, row);
    const BillReading reading = ReadBillBytes(QStringLiteral("bill.csv"), WeChatBill(WeChatRow(time, amount)));
    QVERIFY2(reading.bill, qPrintable(reading.error));
    // One row is expected even in the refused cases: a bad time or amount marks the row unreadable
    // but does not drop it.
    QCOMPARE(reading.bill->rows.size(), size_t(1));
    QCOMPARE(Rendered(reading.bill->rows[0]), row);
}

void BillReaderTest::cutsLongFieldsWithoutPartingPairs_data()
{
    QTest::addColumn<QString>("counterpart");
    QTest::addColumn<QString>("read");
    const QString kilo(1024, u'长');
    // 512 * 1024 characters at two bytes each in UTF-16 make the 1 MB. The result keeps the first
    // 1024.
    QTest::newRow("1 MB counterpart") << QString(512 * 1024, u'长') << kilo;
    QTest::newRow("1024 characters stay whole") << kilo << kilo;
    // The emoji takes two UTF-16 units. After 1023 letters its halves would be units 1024 and
    // 1025, so a cut at 1024 would split it and the whole pair is dropped, leaving 1023. After
    // 1022 letters it ends exactly at 1024 and stays.
    const QString pair = QStringLiteral("😀");
    QTest::newRow("pair across the cut") << QString(1023, u'a') + pair + u'b' << QString(1023, u'a');
    QTest::newRow("pair before the cut") << QString(1022, u'a') + pair + u'b' << QString(1022, u'a') + pair;
}

void BillReaderTest::cutsLongFieldsWithoutPartingPairs()
{
    QFETCH(QString, counterpart);
    QFETCH(QString, read);
    // The same text is read twice, from a csv bill and from a workbook, since both routes must cut
    // it at the same place.
    const BillReading csv = ReadBillBytes(
        QStringLiteral("bill.csv"),
        WeChatBill(WeChatRow(QStringLiteral("2023-01-01 10:00:00"), QStringLiteral("1.00"), counterpart)));
    QVERIFY2(csv.bill, qPrintable(csv.error));
    QCOMPARE(csv.bill->rows[0].counterpart, read);

    // In a workbook, every cell of the column row and of the transaction row refers to the same text.
    QByteArray names;
    // The counterpart is put in front of these seven names in the shared list, so it is string 0
    // and the names are strings 1 to 7. The loop below counts from 1 for that reason.
    for (const char* name : {"交易对方", "商品", "收/支", "金额(元)", "支付方式", "当前状态", "交易单号"})
        names += QByteArray("<si><t>") + name + "</t></si>";
    const QByteArray header = "<row r=\"1\"><c t=\"inlineStr\"><is><t>交易时间</t></is></c>"
                              "<c t=\"inlineStr\"><is><t>交易类型</t></is></c>";
    QByteArray header2;
    for (int i = 1; i <= 7; ++i)
        header2 += "<c t=\"s\"><v>" + QByteArray::number(i) + "</v></c>";
    // The transaction row's texts are all shared string 0, the counterpart.
    const QByteArray row = "<row r=\"2\"><c><v>45000.5</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c>"
                           "<c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>支出</t></is></c><c><v>1</v></c>"
                           "<c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>";
    // The text is escaped before it goes into the XML. It must stay ahead of the names, or all the
    // indexes used above would shift.
    const QByteArray shared = "<si><t>" + counterpart.toHtmlEscaped().toUtf8() + "</t></si>" + names;
    // The column row is opened in header and continued in header2, so its closing tag is added
    // here.
    const BillReading xlsx =
        ReadBillBytes(QStringLiteral("bill.xlsx"), Workbook(shared, header + header2 + "</row>" + row));
    QVERIFY2(xlsx.bill, qPrintable(xlsx.error));
    QCOMPARE(xlsx.bill->rows.size(), size_t(1));
    QCOMPARE(xlsx.bill->rows[0].counterpart, read);
    QCOMPARE(xlsx.bill->rows[0].goods, read);
}

void BillReaderTest::refusesWhatIsTooLargeToHold_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // An empty reason means that the bill is accepted. The lines hold just "x" and cannot be read
    // as transactions, yet they count towards the limit.
    QTest::newRow("200,000 rows are a bill") << WeChatBill(QByteArray("x\n").repeated(200000)) << "";
    QTest::newRow("200,001 rows are not")
        << WeChatBill(QByteArray("x\n").repeated(200001)) << "账单超过 200000 行，不是一份家庭账单";
    // The sheet has its own, higher limit, counted in row elements even when they are empty. It is
    // met before any search for the column names could fail.
    QTest::newRow("250,001 sheet rows") << Workbook({}, QByteArray("<row/>").repeated(250001))
                                        << "工作表超过 250000 行，不是一份账单";
    // 49 * 1024 * 1024 commas would make more than 51 million fields from one line; the expected
    // reason shows that the limit of 1024 fields ends the reading.
    QTest::newRow("a line of 49 million commas")
        << QByteArray(49 * 1024 * 1024, ',') << "有一行超过 1024 个字段，不是一份账单";
    QTest::newRow("2,000,001 shared strings")
        << Workbook(QByteArray("<si/>").repeated(2000001), {}) << "工作簿的共享文本超过 2000000 条";
}

void BillReaderTest::refusesWhatIsTooLargeToHold()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const BillReading reading = ReadBillBytes(QStringLiteral("bill"), bytes);
    QCOMPARE(reading.error, reason);
    // Bill and error exclude each other: there is a bill exactly when no reason is expected.
    QCOMPARE(reading.bill.has_value(), reason.isEmpty());
}

void BillReaderTest::readsOddSheets_data()
{
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<QString>("rows"); // "line:cells" with cells joined by |, rows by /; or the error
    const QByteArray shared = "<si><t>甲</t></si>";
    // The 100,000 cells all name A1, so they must fill one field and not lengthen the row. B1 then
    // becomes the second field.
    QTest::newRow("cell placed again takes its place")
        << Workbook(shared, QByteArray("<row r=\"1\">") + QByteArray("<c r=\"A1\"><v>1</v></c>").repeated(100000) +
                                "<c r=\"B1\"><v>2</v></c></row>")
        << "1:1|2";
    // XFD is column 16384. Filling the gap from A would take thousands of empty fields, so the far
    // cell is left out, while the row keeps its number 1048576.
    QTest::newRow("last cell of the sheet is ignored")
        << Workbook(shared, R"(<row r="1048576"><c r="A1048576"><v>1</v></c><c r="XFD1048576"><v>2</v></c></row>)")
        << "1048576:1";
    // Of a million cells, the first 32 are kept as fields.
    QTest::newRow("a million cells in one row")
        << Workbook(shared, "<row r=\"1\">" + QByteArray("<c><v>1</v></c>").repeated(1000000) + "</row>")
        << "1:" + QStringList(32, QStringLiteral("1")).join(u'|');
    // The list has a single string, so index 0 is the only valid one. The four bad references give
    // empty fields instead of vanishing, which keeps later cells in their columns.
    QTest::newRow("shared string out of range or negative")
        << Workbook(
               shared,
               R"(<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="s"><v>-1</v></c><c t="s"><v>x</v></c><c t="s"><v>99999999999</v></c></row>)")
        << "1:甲||||";
    QTest::newRow("long shared string cut")
        << Workbook("<si><t>" + QByteArray(3000, 'a') + "</t></si>", R"(<row><c t="s"><v>0</v></c></row>)")
        << "1:" + QString(1024, u'a');
    // Each level repeats the one below ten times, so lol9 would stand for a billion copies of
    // "lol". The expected error is about the declaration itself and names the part that contains
    // it.
    QTest::newRow("internal entities expanded a billion times")
        << Workbook(
               "<si><t>&lol9;</t></si>", R"(<row><c t="s"><v>0</v></c></row>)",
               R"(<!DOCTYPE sst [<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
               R"(<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">)"
               R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">)"
               R"(<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">)"
               R"(<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">)"
               R"(<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">)"
               R"(<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">)"
               R"(<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">)"
               R"(<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">]>)")
        << "xl/sharedStrings.xml 含有文档类型声明（DTD），不是一份账单";
    QTest::newRow("external entity") << Workbook("<si><t>&secret;</t></si>", R"(<row><c t="s"><v>0</v></c></row>)",
                                                 R"(<!DOCTYPE sst [<!ENTITY secret SYSTEM "file:///etc/passwd">]>)")
                                     << "xl/sharedStrings.xml 含有文档类型声明（DTD），不是一份账单";
    // Each reference stays under any limit of one entity's expansion; together they are 20 million characters.
    const QByteArray manyReferences =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e \"" + QByteArray(100, 'x') +
        "\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + QByteArray("&e;").repeated(200000) +
        "</t></is></c></row></sheetData></worksheet>";
    // The zip is put together here because Workbook can place a declaration only in the shared
    // strings, and this one belongs in the sheet.
    QTest::newRow("one internal entity referenced 200,000 times")
        << StoredZip({{"xl/workbook.xml", R"(<workbook><sheets><sheet r:id="rId1" xmlns:r="r"/></sheets></workbook>)"},
                      {"xl/_rels/workbook.xml.rels",
                       R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
                      {"xl/worksheets/sheet1.xml", manyReferences}})
        << "xl/worksheets/sheet1.xml 含有文档类型声明（DTD），不是一份账单";
    // The first row has no number and becomes 1, the second says 5, and -3 is not a usable number,
    // so the third follows as 6.
    QTest::newRow("rows without a number follow the one before")
        << Workbook(shared,
                    R"(<row><c><v>a</v></c></row><row r="5"><c><v>b</v></c></row><row r="-3"><c><v>c</v></c></row>)")
        << "1:a/5:b/6:c";
}

void BillReaderTest::readsOddSheets()
{
    QFETCH(QByteArray, workbook);
    QFETCH(QString, rows);
    const SheetResult sheet = ReadFirstSheet(workbook);
    QStringList read;
    for (const SheetRow& row : sheet.rows)
        read << QStringLiteral("%1:%2").arg(row.line).arg(row.fields.join(u'|'));
    // An error takes precedence over rows already collected, which lets one column hold either the
    // expected rows or the expected error.
    QCOMPARE(sheet.error.isEmpty() ? read.join(u'/') : sheet.error, rows);
}

void BillReaderTest::dayNumbersOnlyFromNumberCells_data()
{
    QTest::addColumn<QByteArray>("timeCell");
    QTest::addColumn<QString>("row");
    const QString rest = QStringLiteral(" 店|物|商户消费|支付成功|1");
    // Day 45000 is 2023-03-15 and the half day is noon. A cell without a type is a number, the
    // same as the explicit type n in the next case.
    QTest::newRow("number cell") << QByteArray("<c><v>45000.5</v></c>") << "2 2023-03-15 12:00:00 支出 1.00" + rest;
    QTest::newRow("number cell typed n") << QByteArray(R"(<c t="n"><v>45000.5</v></c>)")
                                         << "2 2023-03-15 12:00:00 支出 1.00" + rest;
    QTest::newRow("text cell holding a day number")
        << QByteArray(R"(<c t="inlineStr"><is><t>45000.5</t></is></c>)") << "2 ?";
    // Shared string 0 is "45000.5", set up in the test below. What counts is the type of the cell,
    // not what its text looks like.
    QTest::newRow("shared text holding a day number") << QByteArray(R"(<c t="s"><v>0</v></c>)") << "2 ?";
    QTest::newRow("text cell holding a time")
        << QByteArray(R"(<c t="inlineStr"><is><t>2023-03-15 12:00:00</t></is></c>)")
        << "2 2023-03-15 12:00:00 支出 1.00" + rest;
}

void BillReaderTest::dayNumbersOnlyFromNumberCells()
{
    QFETCH(QByteArray, timeCell);
    QFETCH(QString, row);
    QByteArray header = "<row r=\"1\">";
    // The order of the names must match the cells below: timeCell comes first, then the seven
    // texts. The payment method column is left out, and the sheet is still recognised as a bill.
    for (const char* name : {"交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "当前状态", "交易单号"})
        header += QByteArray("<c t=\"inlineStr\"><is><t>") + name + "</t></is></c>";
    header += "</row>";
    QByteArray data = "<row r=\"2\">" + timeCell;
    for (const char* text : {"商户消费", "店", "物", "支出", "1.00", "支付成功", "1"})
        data += QByteArray("<c t=\"inlineStr\"><is><t>") + text + "</t></is></c>";
    data += "</row>";
    const BillReading reading =
        ReadBillBytes(QStringLiteral("bill.xlsx"), Workbook("<si><t>45000.5</t></si>", header + data));
    QVERIFY2(reading.bill, qPrintable(reading.error));
    QCOMPARE(reading.bill->rows.size(), size_t(1));
    QCOMPARE(Rendered(reading.bill->rows[0]), row);
}

void BillReaderTest::aStrayByteInUtf8IsReplacedAndSaid()
{
    QByteArray bytes =
        WeChatBill(WeChatRow(QStringLiteral("2023-01-01 10:00:00"), QStringLiteral("1.00"), QStringLiteral("某某店")));
    // The first character takes three bytes in UTF-8, so the stray byte lands between two whole
    // characters. 0xFF never occurs in UTF-8, so it should become one U+FFFD, with its neighbours
    // intact and the bill still read as UTF-8 rather than GB18030.
    bytes.insert(bytes.indexOf("某某店") + 3, '\xff');
    const BillReading reading = ReadBillBytes(QStringLiteral("bill.csv"), bytes);
    QVERIFY2(reading.bill, qPrintable(reading.error));
    QCOMPARE(reading.bill->rows.size(), size_t(1));
    QCOMPARE(reading.bill->rows[0].counterpart, QStringLiteral("某\uFFFD某店"));
    QCOMPARE(reading.bill->notice, QStringLiteral("账单中有 1 处不是有效的 UTF-8 文字，已替换为 \uFFFD"));

    // Bills in GBK and bills of whole UTF-8 say nothing.
    for (const char* name : {"alipay_2023.csv", "wechat_2022.csv", "wechat_2023.xlsx"}) {
        const BillReading whole = ReadBill(Fixture(name));
        QVERIFY2(whole.bill, name);
        QCOMPARE(whole.bill->notice, QString());
    }
}

// The main function creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(BillReaderTest)
#include "test_bill_reader.moc"
