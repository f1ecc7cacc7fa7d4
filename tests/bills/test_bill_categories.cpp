// The category a row of either kind of bill gets from the built-in rules, over the starting
// category lists.

#include <QTest>

#include "bills/bill_fixtures.h"
#include "support/temp_base.h"

// Sends one-row bills through the import and checks which category the preview proposes. For each
// table row, init() makes a fresh temporary base directory, the test writes a WeChat or Alipay CSV
// file there, Bills() reads it and BuildPreview() turns it into preview rows, and cleanup() closes
// the store and drops the directory. The expected categories show how the bill's own
// classification, the counterpart, the goods and the direction weigh against each other, so
// several rows are meaningful mainly beside a similar one.
class BillCategoriesTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void categoryOfEachKindOfRow_data();
    void categoryOfEachKindOfRow();

private:
    // Held by pointer so that init() can replace it for each table row. It is declared before the
    // store, so the store is destroyed first.
    std::unique_ptr<TempBaseDirectory> base_;
    RecordStore store_;
};

void BillCategoriesTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    // If this fails, Qt Test skips the test function for that row, so no bill is written to an
    // unusable directory.
    QVERIFY(base_->valid());
}

void BillCategoriesTest::cleanup()
{
    // The store is closed before the directory object goes, so that no file it opened outlives the
    // directory.
    store_.CloseAll();
    base_.reset();
}

// The values are pasted unquoted into a comma-separated line, so none of them may contain an ASCII
// comma: it would shift the later columns. A "/" stands in the goods column where the bill names
// no goods, which leaves the other columns to settle the category.
void BillCategoriesTest::categoryOfEachKindOfRow_data()
{
    // source, the bill's own classification (交易分类 or 交易类型), counterpart, goods, 收/支.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("classification");
    QTest::addColumn<QString>("counterpart");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("category");
    // The test function compares the source with this exact text and writes an Alipay bill for
    // anything else.
    const QString wechat = QStringLiteral("微信");
    const QString alipay = QStringLiteral("支付宝");
    QTest::newRow("WeChat food delivery") << wechat << "商户消费"
                                          << "饿了么"
                                          << "外卖订单"
                                          << "支出"
                                          << "餐饮";
    // The same goods as in the row above, under a company name that does not mention food, must
    // still give 餐饮.
    QTest::newRow("WeChat food delivery by goods") << wechat << "商户消费"
                                                   << "上海拉扎斯信息科技有限公司"
                                                   << "外卖订单"
                                                   << "支出"
                                                   << "餐饮";
    QTest::newRow("WeChat coffee") << wechat << "商户消费"
                                   << "瑞幸咖啡(某某店)"
                                   << "生椰拿铁"
                                   << "支出"
                                   << "餐饮";
    QTest::newRow("WeChat ride hailing") << wechat << "商户消费"
                                         << "滴滴出行"
                                         << "快车"
                                         << "支出"
                                         << "交通";
    // The counterpart is a map service, which says nothing about a ride. The 打车 in the goods does.
    QTest::newRow("WeChat ride hailing by map app") << wechat << "商户消费"
                                                    << "高德地图"
                                                    << "高德打车订单"
                                                    << "支出"
                                                    << "交通";
    // This counterpart and the one in the 买菜 row further down begin with the same platform name
    // but belong to different categories. The platform name alone therefore cannot decide, and the
    // more specific 打车 or 买菜 has to win over a general rule for the platform.
    QTest::newRow("WeChat ride hailing of a food platform") << wechat << "商户消费"
                                                            << "美团打车"
                                                            << "打车订单"
                                                            << "支出"
                                                            << "交通";
    // With "/" for the goods and a classification that also occurs with food and groceries, the
    // counterpart has to decide.
    QTest::newRow("WeChat other ride hailing") << wechat << "商户消费"
                                               << "曹操出行"
                                               << "/"
                                               << "支出"
                                               << "交通";
    QTest::newRow("WeChat shared bike") << wechat << "商户消费"
                                        << "哈啰出行"
                                        << "骑行卡"
                                        << "支出"
                                        << "交通";
    // The classification 扫二维码付款 names a way of paying. It also occurs with 日用品 and 医疗 below, so it
    // cannot point to a category.
    QTest::newRow("WeChat parking") << wechat << "扫二维码付款"
                                    << "某某停车场"
                                    << "停车费"
                                    << "支出"
                                    << "交通";
    QTest::newRow("WeChat petrol") << wechat << "商户消费"
                                   << "中国石化"
                                   << "92号汽油"
                                   << "支出"
                                   << "交通";
    QTest::newRow("WeChat supermarket") << wechat << "扫二维码付款"
                                        << "永辉超市"
                                        << "/"
                                        << "支出"
                                        << "日用品";
    QTest::newRow("WeChat supermarket chain") << wechat << "商户消费"
                                              << "沃尔玛"
                                              << "购物"
                                              << "支出"
                                              << "日用品";
    // Groceries have a category of their own, apart from the 日用品 of the supermarket rows and the
    // 餐饮 of the delivery rows.
    QTest::newRow("WeChat grocery delivery") << wechat << "商户消费"
                                             << "叮咚买菜"
                                             << "蔬菜"
                                             << "支出"
                                             << "买菜";
    QTest::newRow("WeChat grocery of a food platform") << wechat << "商户消费"
                                                       << "美团买菜"
                                                       << "/"
                                                       << "支出"
                                                       << "买菜";
    QTest::newRow("WeChat electricity") << wechat << "商户消费"
                                        << "国家电网"
                                        << "电费"
                                        << "支出"
                                        << "水电燃气";
    // The counterpart speaks of household bills in general, and 水费 in the goods makes it a
    // utility.
    QTest::newRow("WeChat water by goods") << wechat << "商户消费"
                                           << "某某生活缴费"
                                           << "水费"
                                           << "支出"
                                           << "水电燃气";
    // The telling word 燃气 stands in the middle of a longer company name, so comparing whole names
    // would not find it. The pharmacy row below is similar, with 大药房 after other characters.
    QTest::newRow("WeChat gas") << wechat << "商户消费"
                                << "某某燃气有限公司"
                                << "/"
                                << "支出"
                                << "水电燃气";
    QTest::newRow("WeChat phone top-up by goods") << wechat << "商户消费"
                                                  << "腾讯手机充值"
                                                  << "话费充值"
                                                  << "支出"
                                                  << "通讯网络";
    QTest::newRow("WeChat phone carrier") << wechat << "商户消费"
                                          << "中国联通"
                                          << "/"
                                          << "支出"
                                          << "通讯网络";
    QTest::newRow("WeChat pharmacy") << wechat << "扫二维码付款"
                                     << "某某大药房"
                                     << "/"
                                     << "支出"
                                     << "医疗";
    // The classification carries a suffix in full-width brackets, while the received packet below
    // has plain 微信红包. Both must be recognised as red packets. The counterpart is a person and the
    // goods are "/", so neither helps.
    QTest::newRow("WeChat red packet sent") << wechat << "微信红包（单发）"
                                            << "张三"
                                            << "/"
                                            << "支出"
                                            << "人情往来";
    // The direction separates the two red packet rows: 支出 gives 人情往来 and 收入 gives 红包礼金.
    QTest::newRow("WeChat red packet received") << wechat << "微信红包"
                                                << "爸爸"
                                                << "/"
                                                << "收入"
                                                << "红包礼金";
    QTest::newRow("WeChat transfer sent") << wechat << "转账"
                                          << "李四"
                                          << "/"
                                          << "支出"
                                          << "人情往来";
    // A received transfer is not treated as a gift as a red packet is. With nothing more to go on
    // it becomes 其他收入.
    QTest::newRow("WeChat transfer received") << wechat << "转账"
                                              << "妈妈"
                                              << "/"
                                              << "收入"
                                              << "其他收入";
    // This has the classification and direction of the row above, but 工资 in the goods must take
    // precedence over the general result for received transfers.
    QTest::newRow("WeChat salary") << wechat << "转账"
                                   << "某某公司"
                                   << "三月工资"
                                   << "收入"
                                   << "工资";
    // Nothing in the row is telling, so an expense falls back to 其他支出.
    QTest::newRow("WeChat unknown shop") << wechat << "商户消费"
                                         << "某某小店"
                                         << "/"
                                         << "支出"
                                         << "其他支出";
    // Alipay's 交易分类 describes the kind of spending, unlike WeChat's 商户消费, so it can lead to a
    // category by itself when the counterpart is an unknown shop.
    QTest::newRow("Alipay by its classification") << alipay << "餐饮美食"
                                                  << "某某面馆"
                                                  << "牛肉面"
                                                  << "支出"
                                                  << "餐饮";
    QTest::newRow("Alipay ride hailing") << alipay << "交通出行"
                                         << "曹操出行"
                                         << "/"
                                         << "支出"
                                         << "交通";
    // The classification 日用百货 leads to 日用品 in the supermarket row below. Here the counterpart has
    // to override it, so it must be considered before the classification.
    QTest::newRow("Alipay grocery over its classification") << alipay << "日用百货"
                                                            << "盒马鲜生"
                                                            << "/"
                                                            << "支出"
                                                            << "买菜";
    // 充值缴费 covers both utilities and phone top-ups. This row and the next share it but expect
    // different categories, so the counterpart or the goods must tell them apart.
    QTest::newRow("Alipay electricity over 充值缴费") << alipay << "充值缴费"
                                                      << "国家电网"
                                                      << "电费"
                                                      << "支出"
                                                      << "水电燃气";
    QTest::newRow("Alipay phone top-up") << alipay << "充值缴费"
                                         << "中国移动"
                                         << "话费充值"
                                         << "支出"
                                         << "通讯网络";
    QTest::newRow("Alipay supermarket") << alipay << "日用百货"
                                        << "华润万家"
                                        << "/"
                                        << "支出"
                                        << "日用品";
    // 生活服务 is too broad to mean housing. The 物业 in the counterpart and goods leads to 房租房贷.
    QTest::newRow("Alipay property fee") << alipay << "生活服务"
                                         << "某某物业"
                                         << "物业费"
                                         << "支出"
                                         << "房租房贷";
    // Alipay files transfers and red packets under one classification, 转账红包. Sent money becomes
    // 人情往来 as in the WeChat rows, and the received packet below becomes 红包礼金.
    QTest::newRow("Alipay transfer sent") << alipay << "转账红包"
                                          << "张三"
                                          << "转账"
                                          << "支出"
                                          << "人情往来";
    QTest::newRow("Alipay red packet received") << alipay << "转账红包"
                                                << "李四"
                                                << "红包"
                                                << "收入"
                                                << "红包礼金";
    QTest::newRow("Alipay train") << alipay << "交通出行"
                                  << "中国铁路12306"
                                  << "火车票"
                                  << "支出"
                                  << "交通";
}

void BillCategoriesTest::categoryOfEachKindOfRow()
{
    QFETCH(QString, source);
    QFETCH(QString, classification);
    QFETCH(QString, counterpart);
    QFETCH(QString, goods);
    QFETCH(QString, direction);
    QFETCH(QString, category);
    // Bills() reads a name containing a slash as a path and looks for any other name among the
    // fixtures, so this has to be a full path.
    const QString path = base_->File(QStringLiteral("bill.csv"));
    // The two layouts differ: Alipay has the counterpart's account, here "/", before the goods,
    // and WeChat's amount carries a ¥ sign. The other values are fixed, so the category depends on
    // the table's columns. Passing the four texts to one arg() call replaces them in a single
    // pass, so a "%1" inside a value would not be expanded again.
    const QString bill =
        source == u"微信"
            ? WriteWeChatBill(path, {QStringLiteral("2023-05-01 10:00:00,%1,%2,%3,%4,¥10.00,零钱,支付成功,1,,/")
                                         .arg(classification, counterpart, goods, direction)})
            : WriteAlipayBill(path, {QStringLiteral("2023-05-01 10:00:00,%1,%2,/,%3,%4,10.00,余额宝,交易成功,1,,,")
                                         .arg(classification, counterpart, goods, direction)});
    // The fixed kToday keeps the result independent of the clock, and the bill's date in 2023 lies
    // before it.
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    // Bills() silently leaves out a file it cannot read. A malformed bill would thus show up here
    // as zero rows, and the test returns before rows[0] is accessed.
    QCOMPARE(preview.rows.size(), size_t(1));
    // Confirms that the row is due for import, so the category compared next is not that of a row
    // set aside for another reason.
    QCOMPARE(preview.rows[0].FateText(), QStringLiteral("导入"));
    QCOMPARE(preview.rows[0].category, category);
}

QTEST_GUILESS_MAIN(BillCategoriesTest)
#include "test_bill_categories.moc"
