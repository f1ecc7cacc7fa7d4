/*
 * Checks how Alipay and WeChat bills become records in the income and expense ledgers.
 * BuildPreview turns bill files into rows that carry a fate, a category and a note; a test may
 * then change the person, a tick or a category, and RunImport writes what is left to import. The
 * results are read back from the ledgers, the import log and the messages. Building a second
 * preview of the same or another bill shows what the import left behind: rows already known,
 * remembered categories and the remembered person.
 */
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

#include "bills/bill_fixtures.h"
#include "bills/bill_import.h"
#include "bills/bill_reader.h"
#include "bills/import_files.h"
#include "fuzz/stored_zip.h"
#include "store/record_store.h"
#include "support/file_helpers.h"
#include "support/temp_base.h"

// Qt Test runs all slots on one object of this class, so the members outlive a single test and
// have to be put back by init and cleanup. A slot named like a test with _data appended supplies
// that test's rows.
class BillImportTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fateCategoryAndNoteOfEachRow_data();
    void fateCategoryAndNoteOfEachRow();
    void totalsOfEachLayout_data();
    void totalsOfEachLayout();
    void importWritesTheRecordsAndTheLogOnce();
    void loggedAmountsKeepTheirCents_data();
    void loggedAmountsKeepTheirCents();
    void orderNumberAloneIsNoKey();
    void overlappingBillsGoInOnce();
    void untickedRowsStayOut();
    void categoryFallsBackWhenNotInTheList_data();
    void categoryFallsBackWhenNotInTheList();
    void chosenCategoryIsFollowedAndRemembered();
    void personIsRememberedPerAccount();
    void missingImportFilesAreCreatedAndCategoryFilesNeverWritten();
    void aLedgerThatCannotBeWrittenKeepsNeitherRecordsNorLog();
    void billTextNeverChangesSql();
    void aWorkbookCellsByteOrderMarkIsNotInTheNote();
    void noteIsPlainTextAndReadsBackAsPreviewed_data();
    void noteIsPlainTextAndReadsBackAsPreviewed();

private:
    // Replaced by init for every test and every data row, so no row sees ledgers or a log written
    // by the one before.
    std::unique_ptr<TempBaseDirectory> base_;
    // The same store serves all tests; only cleanup's CloseAll separates one test's ledgers from
    // the next.
    RecordStore store_;
};

// A failed check here makes Qt Test skip the test function, so no test runs on a base directory
// that could not be set up.
void BillImportTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
}

void BillImportTest::cleanup()
{
    // Closed while the base directory object still exists: store_ lives on into the next test and
    // must not keep hold of ledgers from this one.
    store_.CloseAll();
    base_.reset();
}

// Pins one outcome per row for each bill layout. Qt Test stores a streamed string literal as a
// QString, which is why plain literals fit the QString columns here, while index has to be
// streamed as an int.
void BillImportTest::fateCategoryAndNoteOfEachRow_data()
{
    QTest::addColumn<QString>("file");
    // Counts from 0 over all rows of the preview, skipped ones included: in alipay_2023.csv the
    // closed payment is 2 and the salary after it is 3.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("fate");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("note");
    QTest::newRow("keyword 美团 → 餐饮") << "alipay_2023.csv" << 0 << "导入"
                                         << "餐饮"
                                         << "美团 · 美团订单-外卖";
    QTest::newRow("keyword 滴滴 → 交通") << "alipay_2023.csv" << 1 << "导入"
                                         << "交通"
                                         << "滴滴出行 · 快车 行程";
    // A skipped row still gets its note, so the preview can show which payment was left out.
    QTest::newRow("closed") << "alipay_2023.csv" << 2 << "跳过：交易关闭"
                            << ""
                            << "某某超市 · 纸巾,洗衣液";
    QTest::newRow("keyword 工资 on income") << "alipay_2023.csv" << 3 << "导入"
                                            << "工资"
                                            << "某某科技有限公司 · 二月工资";
    QTest::newRow("不计收支") << "alipay_2023.csv" << 4 << "跳过：不计收支"
                              << ""
                              << "余额宝 · 转入余额宝";
    // A refund stays in the expense ledger with a negative amount instead of becoming income; it
    // is one of the 6 expenses in the totals of alipay_2023.csv.
    QTest::newRow("refund: an expense below 0") << "alipay_2023.csv" << 5 << "导入"
                                                << "日用品"
                                                << "某某超市 · 退货";
    // The number in the reason is a place in the bill, 28, not the row's index in the preview, 6.
    QTest::newRow("unreadable row names its line") << "alipay_2023.csv" << 6 << "跳过：无法识别的行（第 28 行）"
                                                   << ""
                                                   << "早餐店 · 包子";
    QTest::newRow("waiting for receipt is imported; 中国移动 → 通讯网络") << "alipay_2023.csv" << 7 << "导入"
                                                                          << "通讯网络"
                                                                          << "中国移动 · 话费充值";
    QTest::newRow("classification 服饰装扮 → 服饰") << "alipay_2023.csv" << 8 << "导入"
                                                    << "服饰"
                                                    << "某某服饰旗舰店 · 外套 \"冬季款\"";
    QTest::newRow("older Alipay: 国家电网 → 水电燃气") << "alipay_2019.csv" << 4 << "导入"
                                                       << "水电燃气"
                                                       << "国家电网 · 电费";
    QTest::newRow("older Alipay: no rule → 其他收入") << "alipay_2019.csv" << 1 << "导入"
                                                      << "其他收入"
                                                      << "张三 · 还钱";
    // With only one part to show, the note is the bare counterpart without the " · " separator.
    QTest::newRow("WeChat: red packet income → 红包礼金") << "wechat_2022.csv" << 1 << "导入"
                                                          << "红包礼金"
                                                          << "爸爸";
    QTest::newRow("WeChat: a withdrawal's 服务费 is an expense") << "wechat_2022.csv" << 2 << "导入"
                                                                 << "其他支出"
                                                                 << "招商银行(1234) · 零钱提现服务费";
    QTest::newRow("WeChat: a payment refunded since, as paid") << "wechat_2022.csv" << 3 << "导入"
                                                               << "买菜"
                                                               << "某某水果店 · 收款方备注:二维码收款";
    // The line break inside the goods field becomes a space, so the note stays on one line, while
    // the quotes around 好 are kept.
    QTest::newRow("WeChat: merchant without rule → 其他支出; line break in note") << "wechat_2022.csv" << 4 << "导入"
                                                                                  << "其他支出"
                                                                                  << "说\"好\"的店 · 晚饭 两份";
    QTest::newRow("WeChat xlsx: keyword 地铁 → 交通") << "wechat_2023.xlsx" << 2 << "导入"
                                                      << "交通"
                                                      << "地铁站";
    QTest::newRow("WeChat xlsx: bad amount") << "wechat_2023.xlsx" << 4 << "跳过：无法识别的行（第 22 行）"
                                             << ""
                                             << "某某商店";
}

void BillImportTest::fateCategoryAndNoteOfEachRow()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(QString, fate);
    QFETCH(QString, category);
    QFETCH(QString, note);
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({file}));
    // The reference points into preview, which therefore has to stay a named local until the last
    // comparison.
    const PreviewRow& row = preview.rows.at(size_t(index));
    QCOMPARE(row.FateText(), fate);
    QCOMPARE(row.category, category);
    QCOMPARE(row.note, note);
}

// The counts of each line add up to the rows of the bill: for alipay_2023.csv 1 income, 6
// expenses, 0 already imported and 3 skipped make 10.
void BillImportTest::totalsOfEachLayout_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("totals");
    QTest::newRow("Alipay 2023")
        << "alipay_2023.csv"
        << "收入：导入 1 笔，共 3000.00 元；支出：导入 6 笔，共 147.58 元；已导入过 0 笔；跳过 3 笔";
    // The expense sum is 36.50 + 120.30 = 156.80, the two records that
    // importWritesTheRecordsAndTheLogOnce reads back from the ledger.
    QTest::newRow("Alipay before 2023")
        << "alipay_2019.csv"
        << "收入：导入 1 笔，共 200.00 元；支出：导入 2 笔，共 156.80 元；已导入过 0 笔；跳过 2 笔";
    QTest::newRow("WeChat csv")
        << "wechat_2022.csv"
        << "收入：导入 1 笔，共 88.88 元；支出：导入 5 笔，共 118.66 元；已导入过 0 笔；跳过 0 笔";
    // The 39.20 is made of row 0 with 35.20 and another expense of 4.00; untickedRowsStayOut
    // relies on this split.
    QTest::newRow("WeChat xlsx")
        << "wechat_2023.xlsx"
        << "收入：导入 1 笔，共 200.00 元；支出：导入 2 笔，共 39.20 元；已导入过 0 笔；跳过 2 笔";
}

void BillImportTest::totalsOfEachLayout()
{
    QFETCH(QString, file);
    QFETCH(QString, totals);
    QCOMPARE(TotalsText(PreviewTotalsOf(BuildPreview(store_, kToday, Bills({file})))), totals);
}

// Imports the same bill twice: the first run must write 3 records and 3 log entries, the second
// must change nothing, because the new preview finds all 3 in the log.
void BillImportTest::importWritesTheRecordsAndTheLogOnce()
{
    ImportPreview preview = BuildPreview(store_, kToday, Bills({"alipay_2019.csv"}));
    // The person is set once for the whole preview and ends up in each record, income and expense
    // alike.
    preview.person = QStringLiteral("妈妈");
    const Outcome<ImportMade> outcome = RunImport(store_, preview, kToday);
    // Two separate questions: whether RunImport gave a result at all, with Reason saying why not,
    // and whether that result counts as a success. A ledger that fails on its own gives a result
    // whose Succeeded is false.
    QVERIFY2(outcome, qPrintable(outcome.Reason()));
    QVERIFY(outcome->Succeeded());
    QCOMPARE(outcome->Message(), QStringLiteral("导入完成：收入账本新增 1 笔，支出账本新增 2 笔，未导入 2 笔。"));
    const std::vector<LedgerRecord> income{Record(200.0, QDate(2019, 5, 7), QStringLiteral("妈妈"),
                                                  QStringLiteral("其他收入"), QStringLiteral("张三 · 还钱"))};
    const std::vector<LedgerRecord> expense{Record(36.5, QDate(2019, 5, 5), QStringLiteral("妈妈"),
                                                   QStringLiteral("餐饮"), QStringLiteral("饿了么 · 外卖订单")),
                                            Record(120.3, QDate(2019, 5, 10), QStringLiteral("妈妈"),
                                                   QStringLiteral("水电燃气"), QStringLiteral("国家电网 · 电费"))};
    QCOMPARE(ReadLedger(LedgerKind::Income), income);
    QCOMPARE(ReadLedger(LedgerKind::Expense), expense);
    // One entry per record written, 1 income and 2 expenses; the 2 skipped rows leave none.
    QCOMPARE(LogCount(), 3);

    const ImportPreview again = BuildPreview(store_, kToday, Bills({"alipay_2019.csv"}));
    QCOMPARE(TotalsText(PreviewTotalsOf(again)),
             QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 0 笔，共 0.00 元；已导入过 3 笔；跳过 2 笔"));
    QCOMPARE(again.rows[0].FateText(), QStringLiteral("已导入过"));
    const Outcome<ImportMade> second = RunImport(store_, again, kToday);
    QVERIFY2(second, qPrintable(second.Reason()));
    // The 5 rows not imported are the 3 already in the log and the 2 skipped ones.
    QCOMPARE(second->Message(), QStringLiteral("导入完成：收入账本新增 0 笔，支出账本新增 0 笔，未导入 5 笔。"));
    QCOMPARE(ReadLedger(LedgerKind::Income), income);
    QCOMPARE(ReadLedger(LedgerKind::Expense), expense);
    QCOMPARE(LogCount(), 3);
}

void BillImportTest::loggedAmountsKeepTheirCents_data()
{
    QTest::addColumn<QString>("amount");
    // Each of these times 100 lies a hair below its whole number of cents as a double.
    for (const char* amount : {"0.57", "0.29", "1.13", "4.35", "9.95", "16.08"})
        QTest::newRow(amount) << QString::fromLatin1(amount);
}

// Amounts must survive the way into the log exactly, or the bill is not recognised the next time.
// Cutting 0.57 * 100 = 56.99... down to a whole number would give 56 cents instead of 57, and a
// row of 57 cents would find no match and be offered again.
void BillImportTest::loggedAmountsKeepTheirCents()
{
    QFETCH(QString, amount);
    // The fields are in the order of a WeChat bill: time, type, counterpart, goods, direction,
    // amount, payment method, status, order number and two more. The amount carries its ¥ sign.
    const QString bill = WriteWeChatBill(
        base_->File(QStringLiteral("cents.csv")),
        {QStringLiteral("2023-05-01 10:00:00,商户消费,店,物,支出,¥%1,零钱,支付成功,7,8,/").arg(amount)});
    QVERIFY(WroteAll(RunImport(store_, BuildPreview(store_, kToday, Bills({bill})), kToday)));
    const ImportPreview again = BuildPreview(store_, kToday, Bills({bill}));
    QCOMPARE(again.rows.size(), size_t(1));
    QCOMPARE(again.rows[0].FateText(), QStringLiteral("已导入过"));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(1));
}

void BillImportTest::orderNumberAloneIsNoKey()
{
    // Two rows of alipay_2023 share an order number with different amounts and times.
    ImportPreview preview = BuildPreview(store_, kToday, Bills({"alipay_2023.csv"}));
    // Makes sure the bill still holds the case under test; without the shared number the checks
    // below would prove nothing.
    QCOMPARE(preview.rows[8].row.orderNumber, preview.rows[9].row.orderNumber);
    QCOMPARE(preview.rows[9].FateText(), QStringLiteral("导入"));
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    // Were the order number the whole key, row 9 would count as a repeat of row 8 and only 5
    // expenses would arrive.
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(6));
}

void BillImportTest::overlappingBillsGoInOnce()
{
    // The same bill given twice stands for two overlapping ones. Its 6 rows are taken once, 1
    // income and 5 expenses, and the second 6 are counted as repeats of another bill, apart from
    // the rows already imported, since the log is still empty.
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({"wechat_2022.csv", "wechat_2022.csv"}));
    QCOMPARE(TotalsText(PreviewTotalsOf(preview)),
             QStringLiteral("收入：导入 1 笔，共 88.88 元；支出：导入 5 笔，共 118.66 元；已导入过 0 笔；跳过 0 笔；"
                            "与其他账单重复 6 笔"));
}

void BillImportTest::untickedRowsStayOut()
{
    ImportPreview preview = BuildPreview(store_, kToday, Bills({"wechat_2023.xlsx"}));
    // Unticking takes the row out of the expense sum, 39.20 - 35.20 = 4.00, and moves it to a
    // count of its own at the end of the text rather than to the skipped rows.
    preview.rows[0].ticked = false;
    QCOMPARE(TotalsText(PreviewTotalsOf(preview)),
             QStringLiteral(
                 "收入：导入 1 笔，共 200.00 元；支出：导入 1 笔，共 4.00 元；已导入过 0 笔；跳过 2 笔；不导入 1 笔"));
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(1));
    // Not imported, so not in the log: a later import offers it again.
    QCOMPARE(BuildPreview(store_, kToday, Bills({"wechat_2023.xlsx"})).rows[0].FateText(), QStringLiteral("导入"));
}

// The order of choice is the category the rules give, then 其他支出, then the last item of the list.
// 杂项 stands last in the filled lists, so a fallback to it can be told from the one to 其他支出.
void BillImportTest::categoryFallsBackWhenNotInTheList_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("category");
    QTest::newRow("mapped category present") << QStringList{"交通", "餐饮", "其他支出", "杂项"} << "餐饮";
    QTest::newRow("mapped category gone: 其他支出") << QStringList{"交通", "其他支出", "杂项"} << "其他支出";
    QTest::newRow("neither: the last item") << QStringList{"交通", "杂项"} << "杂项";
    QTest::newRow("empty list") << QStringList{} << "";
}

void BillImportTest::categoryFallsBackWhenNotInTheList()
{
    QFETCH(QStringList, list);
    QFETCH(QString, category);
    // Written before the preview is built, because BuildPreview already settles the category of
    // each row.
    WriteCategories(LedgerKind::Expense, list);
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({"alipay_2023.csv"}));
    QCOMPARE(preview.rows[0].category, category); // 美团 → 餐饮
}

void BillImportTest::chosenCategoryIsFollowedAndRemembered()
{
    ImportPreview preview = BuildPreview(store_, kToday, Bills({"alipay_2023.csv"}));
    // Changing row 8 changes every row with its counterpart, so row 9 needs no call of its own.
    preview.SetCategory(8, QStringLiteral("日用品"));
    QCOMPARE(preview.rows[9].category, QStringLiteral("日用品")); // same counterpart follows
    QCOMPARE(preview.rows[0].category, QStringLiteral("餐饮"));   // others keep theirs
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    // Preview row 8 is record 4 of the ledger: the expenses are rows 0, 1, 5, 7, 8 and 9, as the
    // income in row 3 and the skipped rows 2, 4 and 6 drop out.
    QCOMPARE(ReadLedger(LedgerKind::Expense)[4].category, QStringLiteral("日用品"));

    // A WeChat bill with the counterpart changed above in an Alipay bill: the remembered choice
    // depends on the counterpart, not on the kind of bill.
    const QString later = WriteWeChatBill(
        base_->File(QStringLiteral("later.csv")),
        {QStringLiteral("2023-05-01 10:00:00,商户消费,某某服饰旗舰店,围巾,支出,¥20.00,零钱,支付成功,1,2,/")});
    QCOMPARE(BuildPreview(store_, kToday, Bills({later})).rows[0].category, QStringLiteral("日用品"));
}

void BillImportTest::personIsRememberedPerAccount()
{
    ImportPreview preview = BuildPreview(store_, kToday, Bills({"wechat_2022.csv"}));
    QCOMPARE(preview.person, QStringLiteral("爸爸"));
    // The new person is remembered for the account of this bill once the import has run. The other
    // WeChat bill of that account then starts with it, while the Alipay bill keeps the default 爸爸.
    preview.person = QStringLiteral("乖乖");
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    QCOMPARE(BuildPreview(store_, kToday, Bills({"wechat_2023.xlsx"})).person, QStringLiteral("乖乖")); // account 小丽
    QCOMPARE(BuildPreview(store_, kToday, Bills({"alipay_2019.csv"})).person, QStringLiteral("爸爸"));
}

void BillImportTest::missingImportFilesAreCreatedAndCategoryFilesNeverWritten()
{
    QVERIFY(!QFileInfo::exists(ImportLogPath()));
    QVERIFY(!QFileInfo::exists(ImportRulesPath()));
    // The bytes are kept from before the import, so even a rewrite that changed only the order or
    // the line ends would be noticed.
    const QByteArray incomeCategories = FileBytes(CategoryPath(LedgerKind::Income));
    const QByteArray expenseCategories = FileBytes(CategoryPath(LedgerKind::Expense));
    ImportPreview preview = BuildPreview(store_, kToday, Bills({"wechat_2022.csv"}));
    QVERIFY(!QFileInfo::exists(ImportLogPath())); // the preview writes nothing
    // Gives the import a chosen category to remember, although 娱乐 is picked by hand; the category
    // files must stay as they are all the same.
    preview.SetCategory(0, QStringLiteral("娱乐"));
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    QVERIFY(QFileInfo::exists(ImportLogPath()));
    QVERIFY(QFileInfo::exists(ImportRulesPath()));
    QCOMPARE(FileBytes(CategoryPath(LedgerKind::Income)), incomeCategories);
    QCOMPARE(FileBytes(CategoryPath(LedgerKind::Expense)), expenseCategories);

    // A ledger that is missing is never created.
    QVERIFY(QFile::remove(LedgerPath(LedgerKind::Income)));
    // The expense ledger is still written when the income ledger is gone. The 3 rows not imported
    // are the 2 skipped ones and the income that had nowhere to go, and the result exists but does
    // not count as a success.
    const Outcome<ImportMade> outcome =
        RunImport(store_, BuildPreview(store_, kToday, Bills({"alipay_2019.csv"})), kToday);
    QVERIFY2(outcome, qPrintable(outcome.Reason()));
    QVERIFY(!QFileInfo::exists(LedgerPath(LedgerKind::Income)));
    QVERIFY(!outcome->Succeeded());
    QCOMPARE(outcome->Message(), QStringLiteral("导入完成：支出账本新增 2 笔，未导入 3 笔。\n"
                                                "收入账本写入失败，其中的记录一笔也没有写入。"));
}

void BillImportTest::aLedgerThatCannotBeWrittenKeepsNeitherRecordsNorLog()
{
    // Another connection reads the expense ledger while the import commits: its commit cannot
    // finish, so neither its records nor its log entries are written; the income ledger's stand.
    ImportPreview preview = BuildPreview(store_, kToday, Bills({"alipay_2023.csv"}));
    sqlite3* reader = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(LedgerPath(LedgerKind::Expense)).constData(), &reader), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    // A plain BEGIN takes no lock in SQLite; the read lock comes with the first step of the
    // SELECT. That step must therefore return a row before RunImport starts.
    sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(reader, "SELECT count(*) FROM \"记录\"", -1, &select, nullptr);
    QCOMPARE(sqlite3_step(select), SQLITE_ROW);
    const Outcome<ImportMade> outcome = RunImport(store_, preview, kToday);
    QVERIFY2(outcome, qPrintable(outcome.Reason()));
    // The statement is finalized and the transaction ended before the close, as sqlite3_close
    // refuses a connection with open statements. Only then is the ledger free for the integrity
    // check and the second import.
    sqlite3_finalize(select);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    // The 9 rows not imported are the 3 skipped ones and the 6 expenses whose commit failed.
    QCOMPARE(outcome->Message(), QStringLiteral("导入完成：收入账本新增 1 笔，未导入 9 笔。\n"
                                                "支出账本写入失败，其中的记录一笔也没有写入。"));
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(1));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(0));
    // The single entry belongs to the income. Had the expenses been logged without their records,
    // the next preview would call them already imported and they would be lost.
    QCOMPARE(LogCount(), 1);
    QCOMPARE(IntegrityCheck(LedgerPath(LedgerKind::Expense)), QStringLiteral("ok"));

    // A second import adds only what is missing.
    const ImportPreview again = BuildPreview(store_, kToday, Bills({"alipay_2023.csv"}));
    QCOMPARE(TotalsText(PreviewTotalsOf(again)),
             QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 6 笔，共 147.58 元；已导入过 1 笔；跳过 3 笔"));
    QVERIFY(WroteAll(RunImport(store_, again, kToday)));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(6));
    // The 1 income entry from the first run plus the 6 expenses from the second.
    QCOMPARE(LogCount(), 7);
}

// Puts quotes, semicolons and DROP TABLE into the counterpart, the goods and the order number. The
// text must arrive unchanged in the ledger, and the entry must be found again in the log.
void BillImportTest::billTextNeverChangesSql()
{
    const QString hostile = QStringLiteral("x\"); DROP TABLE \"记录\"; --");
    // The counterpart is a quoted CSV field, so its quotes are doubled. The doubling works on a
    // copy, because replace changes the string in place and hostile is needed as it was for the
    // comparison.
    const QString bill = WriteWeChatBill(base_->File(QStringLiteral("hostile.csv")),
                                         {QStringLiteral("2023-05-01 10:00:00,商户消费,\"%1\",'),支出,¥1.00,零钱,"
                                                         "支付成功,1'; DROP TABLE x;--,2,/")
                                              .arg(QString(hostile).replace(u'"', QStringLiteral("\"\"")))});
    ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    QCOMPARE(preview.rows.size(), size_t(1));
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    const std::vector<LedgerRecord> expense = ReadLedger(LedgerKind::Expense);
    QCOMPARE(expense.size(), size_t(1));
    QCOMPARE(expense[0].note, hostile + QStringLiteral(" · ')"));
    QCOMPARE(LogCount(), 1);
    QCOMPARE(BuildPreview(store_, kToday, Bills({bill})).rows[0].FateText(), QStringLiteral("已导入过"));
}

void BillImportTest::noteIsPlainTextAndReadsBackAsPreviewed_data()
{
    QTest::addColumn<QString>("counterpart");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("note");
    QTest::newRow("SQL and quotes") << "x'); DROP TABLE 记录;--"
                                    << "\"q\""
                                    << "x'); DROP TABLE 记录;-- · \"q\"";
    // Each control character becomes one space and runs are not merged: \r\n gives two spaces, a
    // lone \r or a tab gives one.
    QTest::newRow("line breaks and a tab") << "a\r\nb\rc"
                                           << "d\te"
                                           << "a  b c · d e";
    // Only the escape and bell characters turn into spaces; the printable rest, such as [2J, stays
    // as harmless text. The space at the start is not trimmed.
    QTest::newRow("terminal escape") << "\x1b[2J\x1b]0;x\x07店"
                                     << "/"
                                     << " [2J ]0;x 店";
    QTest::newRow("DEL and a C1 control") << "a\x7f\u0085b"
                                          << "/"
                                          << "a  b";
    // Characters that steer the writing direction are dropped without a space, unlike control
    // characters, so the text shows in the order it is stored.
    QTest::newRow("right-to-left override and isolates") << "店\u202Egnp.exe"
                                                         << "\u2067物\u2069"
                                                         << "店gnp.exe · 物";
    QTest::newRow("byte order marks inside fields") << "某\uFEFF店"
                                                    << "\uFEFF物"
                                                    << "某店 · 物";
    // Lengths count UTF-16 units. The text has 58 + 2 + 1 = 61 and is cut after 59, which falls
    // inside the emoji's surrogate pair; the whole pair goes, leaving 58 letters and the ellipsis.
    QTest::newRow("pair across the cut") << QString(58, u'a') + QStringLiteral("😀b") << "/" << QString(58, u'a') + u'…';
    // Here 57 + 2 = 59, so the emoji just fits before the ellipsis and is kept whole.
    QTest::newRow("pair before the cut") << QString(57, u'a') + QStringLiteral("😀bc") << "/"
                                         << QString(57, u'a') + QStringLiteral("😀…");
    // The cut applies to the joined note: 59 characters of the counterpart fill it and the goods
    // no longer appear.
    QTest::newRow("1 MB counterpart") << QString(1024 * 1024, u'长') << "物" << QString(59, u'长') + u'…';
}

void BillImportTest::noteIsPlainTextAndReadsBackAsPreviewed()
{
    QFETCH(QString, counterpart);
    QFETCH(QString, goods);
    QFETCH(QString, note);
    // Makes one CSV field of any text, so that commas, quotes and line breaks in it do not end the
    // field or the row. The parameter is a copy, as replace works in place.
    const auto quoted = [](QString text) { return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    // Both fields go in through a single arg call, which does not look for place markers in the
    // inserted text; chained calls would.
    const QString bill =
        WriteWeChatBill(base_->File(QStringLiteral("odd.csv")),
                        {QStringLiteral("2023-05-01 10:00:00,商户消费,%1,%2,支出,¥1.00,零钱,支付成功,1,2,/")
                             .arg(quoted(counterpart), quoted(goods))});
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    QCOMPARE(preview.rows.size(), size_t(1));
    QCOMPARE(preview.rows[0].note, note);
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    const std::vector<LedgerRecord> expense = ReadLedger(LedgerKind::Expense);
    QCOMPARE(expense.size(), size_t(1));
    // The same expected text as for the preview: what was shown before the import is what the
    // ledger holds.
    QCOMPARE(expense[0].note, note);
}

void BillImportTest::aWorkbookCellsByteOrderMarkIsNotInTheNote()
{
    // Header and data cells pair up by position, so both lists need the same 8 entries in the same
    // order. The texts sit in the cells themselves, which spares a shared strings part, and they
    // go into the XML as they are, so they must hold no characters that need escaping.
    QByteArray cells;
    for (const char* text : {"交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "当前状态", "交易单号"})
        cells += QByteArray("<c t=\"inlineStr\"><is><t>") + text + "</t></is></c>";
    QByteArray row;
    // The bytes ef bb bf are U+FEFF in UTF-8, once in the middle of the counterpart and once at
    // the start of the goods; both must vanish from the note.
    for (const char* text :
         {"2023-05-01 10:00:00", "商户消费", "某\xef\xbb\xbf店", "\xef\xbb\xbf物", "支出", "1.00", "支付成功", "1"})
        row += QByteArray("<c t=\"inlineStr\"><is><t>") + text + "</t></is></c>";
    const QString path = base_->File(QStringLiteral("bill.xlsx"));
    // A workbook cut down to three parts: the sheet's r:id must equal the Id of the relationship,
    // whose Target is relative to xl/ and so leads to xl/s.xml.
    WriteFileBytes(
        path, StoredZip({{"xl/workbook.xml", R"(<workbook><sheets><sheet r:id="r1" xmlns:r="r"/></sheets></workbook>)"},
                         {"xl/_rels/workbook.xml.rels",
                          R"(<Relationships><Relationship Id="r1" Target="s.xml"/></Relationships>)"},
                         {"xl/s.xml", "<worksheet><sheetData><row>" + cells + "</row><row>" + row +
                                          "</row></sheetData></worksheet>"}}));
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({path}));
    QCOMPARE(preview.rows.size(), size_t(1));
    QCOMPARE(preview.rows[0].note, QStringLiteral("某店 · 物"));
}

// Supplies a main without a GUI application, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(BillImportTest)
#include "test_bill_import.moc"
