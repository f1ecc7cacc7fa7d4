#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "bills/bill_reader.h"

namespace {

QString Fixture(const char* name) { return QStringLiteral(QINGHE_BILL_FIXTURES "/") + QLatin1String(name); }

// A row as "line time direction amount counterpart|goods|classification|status|order", or
// "line ?" for an unreadable row.
QString Rendered(const BillRow& row)
{
    if (!row.readable)
        return QStringLiteral("%1 ?").arg(row.line);
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(row.line)
        .arg(row.TimeText(), DirectionName(row.direction), row.AmountText(),
             QStringList{row.counterpart, row.goods, row.classification, row.status, row.orderNumber}.join(u'|'));
}

} // namespace

class BillReaderTest final : public QObject {
    Q_OBJECT
private slots:
    void readsEachLayout_data();
    void readsEachLayout();
    void amountIsTheDoubleNearestTheDecimal();
    void refusesWhatIsNoBill_data();
    void refusesWhatIsNoBill();
    void refusesAFileOverFiftyMegabytes();
    void detectsByContentNotByName();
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
    QVERIFY2(reading.bill, qPrintable(reading.error));
    QCOMPARE(int(reading.bill->source), source);
    QCOMPARE(reading.bill->account, account);
    QCOMPARE(int(reading.bill->rows.size()), rowCount);
    QCOMPARE(Rendered(reading.bill->rows[size_t(index)]), row);
}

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
    QTest::newRow("text of another kind")
        << Fixture("not_a_bill.csv") << "不是支付宝或微信支付的账单（找不到账单的列名行）";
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
    QVERIFY(!reading.bill);
    QCOMPARE(reading.error, reason);
}

void BillReaderTest::refusesAFileOverFiftyMegabytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("x"), 1);
    QVERIFY(file.resize(50LL * 1024 * 1024 + 1));
    file.close();
    QCOMPARE(ReadBill(path).error, QStringLiteral("文件超过 50 MB，不是一份账单"));
    QVERIFY(file.resize(50LL * 1024 * 1024));
    QVERIFY(ReadBill(path).error != QStringLiteral("文件超过 50 MB，不是一份账单"));
}

void BillReaderTest::detectsByContentNotByName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("账单.csv"));
    QVERIFY(QFile::copy(Fixture("wechat_2023.xlsx"), path));
    const BillReading reading = ReadBill(path);
    QVERIFY2(reading.bill, qPrintable(reading.error));
    QCOMPARE(reading.bill->source, BillSource::WeChat);
    QCOMPARE(reading.bill->rows.size(), size_t(5));
}

QTEST_GUILESS_MAIN(BillReaderTest)
#include "test_bill_reader.moc"
