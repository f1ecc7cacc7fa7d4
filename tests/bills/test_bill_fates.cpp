// The fate the preview gives each row: imported before, repeated in its bill, out of the
// bills' years, or imported again by hand, and the key that tells them.

#include <QTest>

#include "bills/bill_fixtures.h"
#include "bills/preview_table.h"
#include "support/temp_base.h"

// Each test writes or names a bill, has BuildPreview judge its rows against what store_ has
// logged, may change ticks, lets RunImport write the ticked rows, then reads the ledgers back.
// Building the preview once more from the same bill shows whether the import is remembered. Dates
// are passed in, so no result hangs on the day the tests run.
class BillFatesTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowsDifferingOnlyInAmountOrDirectionAreBothImported_data();
    void rowsDifferingOnlyInAmountOrDirectionAreBothImported();
    void aPaymentListedTwiceInOneBillGoesInOnce();
    void datesBefore2000OrAfterTomorrowAreSkipped_data();
    void datesBefore2000OrAfterTomorrowAreSkipped();
    void anAlreadyImportedRowTickedByHandGoesInAgain();
    void printedPreviewSaysWhatWasMendedAndWhyARowIsKnown();
    void aRefundLowersTheExpenseItRefunds_data();
    void aRefundLowersTheExpenseItRefunds();
    void aWithdrawalsFeeIsAnExpense_data();
    void aWithdrawalsFeeIsAnExpense();

private:
    // Replaced for each data row, so counts of ledger records and log entries start from nothing.
    std::unique_ptr<TempBaseDirectory> base_;
    // Lives as long as the test object, across all tests, which is why cleanup() has to close it.
    RecordStore store_;
};

// Qt Test calls this before each data row, not once per test function; when the check fails, the
// row's test body is not run.
void BillFatesTest::init()
{
    base_ = std::make_unique<TempBaseDirectory>();
    QVERIFY(base_->valid());
}

void BillFatesTest::cleanup()
{
    // Closing comes first: the store must let go of its files before the directory they belong to
    // goes away.
    store_.CloseAll();
    base_.reset();
}

void BillFatesTest::rowsDifferingOnlyInAmountOrDirectionAreBothImported_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Same order number and time: a payment and its service fee, or a payment and its return.
    QTest::newRow("amount") << "2023-05-01 10:00:00,商户消费,某某店,物,支出,¥10.00,零钱,支付成功,77,,/"
                            << "2023-05-01 10:00:00,商户消费,某某店,物,支出,¥12.00,零钱,支付成功,77,,/";
    // The amount stays at ¥10.00 and the order number at 77; 支出 turns to 收入, with the type and
    // status that go with it.
    QTest::newRow("direction") << "2023-05-01 10:00:00,商户消费,某某店,物,支出,¥10.00,零钱,支付成功,77,,/"
                               << "2023-05-01 10:00:00,转账,某某店,物,收入,¥10.00,零钱,已收钱,77,,/";
}

void BillFatesTest::rowsDifferingOnlyInAmountOrDirectionAreBothImported()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QString bill = WriteWeChatBill(base_->File(QStringLiteral("pair.csv")), {first, second});
    ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    QCOMPARE(Outcomes(preview), QStringLiteral("导入|导入"));

    // One of them goes in; the other is still offered next time.
    preview.rows[1].ticked = false;
    // Just the ticked row is written and logged. The unticked one leaves no trace in the log, so
    // the next preview offers it as new.
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    QCOMPARE(LogCount(), 1);
    ImportPreview again = BuildPreview(store_, kToday, Bills({bill}));
    QCOMPARE(Outcomes(again), QStringLiteral("已导入过|导入"));
    QVERIFY(WroteAll(RunImport(store_, again, kToday)));
    QCOMPARE(LogCount(), 2);
    // Summing both ledgers lets one check serve both data rows, whichever ledger the second
    // payment belongs to.
    QCOMPARE(ReadLedger(LedgerKind::Expense).size() + ReadLedger(LedgerKind::Income).size(), size_t(2));
    QCOMPARE(Outcomes(BuildPreview(store_, kToday, Bills({bill}))), QStringLiteral("已导入过|已导入过"));
}

void BillFatesTest::aPaymentListedTwiceInOneBillGoesInOnce()
{
    const QString row = QStringLiteral("2023-05-01 10:00:00,商户消费,某某店,物,支出,¥10.00,零钱,支付成功,77,,/");
    const QString bill = WriteWeChatBill(
        base_->File(QStringLiteral("twice.csv")),
        {row, QStringLiteral("2023-05-02 10:00:00,商户消费,某某店,物,支出,¥3.00,零钱,支付成功,78,,/"), row});
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    // The third row equals the first, though another payment stands between them, so repeats are
    // found across the whole bill and not just next to each other. It arrives unticked.
    QCOMPARE(Outcomes(preview), QStringLiteral("导入|导入|本账单内重复"));
    QVERIFY(!preview.rows[2].ticked);
    // 10.00 + 3.00 = 13.00: the repeat adds nothing to the sum and has a count of its own, apart
    // from 跳过.
    QCOMPARE(TotalsText(PreviewTotalsOf(preview)),
             QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 2 笔，共 13.00 元；已导入过 0 笔；跳过 0 笔；"
                            "本账单内重复 1 笔"));
    const Outcome<ImportMade> outcome = RunImport(store_, preview, kToday);
    QVERIFY2(outcome, qPrintable(outcome.Reason()));
    QCOMPARE(outcome->Message(), QStringLiteral("导入完成：收入账本新增 0 笔，支出账本新增 2 笔，未导入 1 笔。"));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));
    QCOMPARE(LogCount(), 2);
    // Once the payment is in the log, its repeat also reads 已导入过: being known from an earlier
    // import takes precedence over being listed twice.
    QCOMPARE(Outcomes(BuildPreview(store_, kToday, Bills({bill}))), QStringLiteral("已导入过|已导入过|已导入过"));
}

// With kToday at 2026-12-20, the accepted range runs from 2000-01-01 00:00:00 to 2026-12-21
// 23:59:59. The rows stand on both sides of each end, with two extreme years beyond.
void BillFatesTest::datesBefore2000OrAfterTomorrowAreSkipped_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("fate");
    QTest::newRow("year 1") << "0001-01-01 00:00:00"
                            << "跳过：日期早于 2000 年";
    QTest::newRow("last second of 1999") << "1999-12-31 23:59:59"
                                         << "跳过：日期早于 2000 年";
    QTest::newRow("first second of 2000") << "2000-01-01 00:00:00"
                                          << "导入";
    QTest::newRow("today") << "2026-12-20 12:00:00"
                           << "导入";
    QTest::newRow("last second of tomorrow") << "2026-12-21 23:59:59"
                                             << "导入";
    QTest::newRow("the day after tomorrow") << "2026-12-22 00:00:00"
                                            << "跳过：日期晚于明天";
    QTest::newRow("year 9999") << "9999-12-31 23:59:59"
                               << "跳过：日期晚于明天";
}

void BillFatesTest::datesBefore2000OrAfterTomorrowAreSkipped()
{
    QFETCH(QString, time);
    QFETCH(QString, fate);
    const QString bill = WriteWeChatBill(base_->File(QStringLiteral("dates.csv")),
                                         {time + QStringLiteral(",商户消费,某某店,物,支出,¥10.00,零钱,支付成功,1,,/")});
    ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    QCOMPARE(preview.rows.at(0).FateText(), fate);
    // Where the row is skipped there is nothing to write, and the import must still count as a
    // success.
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(fate == u"导入" ? 1 : 0));
}

void BillFatesTest::anAlreadyImportedRowTickedByHandGoesInAgain()
{
    ImportPreview first = BuildPreview(store_, kToday, Bills({"alipay_2019.csv"}));
    QVERIFY(WroteAll(RunImport(store_, first, kToday)));
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(2));

    // A later day than the first import's, so that the 2026-12-20 expected below can come only
    // from the log and not from the date passed here.
    ImportPreview again = BuildPreview(store_, QDate(2027, 1, 3), Bills({"alipay_2019.csv"}));
    PreviewRow& row = again.rows[0];
    QCOMPARE(row.FateText(), QStringLiteral("已导入过"));
    QCOMPARE(row.alreadyImportedWhy, QStringLiteral("2026-12-20 已导入支出账本"));
    QVERIFY(!row.ticked);
    row.ticked = true;
    // The row ticked again is counted apart from 已导入过: the 2 left there and the 2 of 跳过 make up
    // the 4 未导入 that the import reports below.
    QCOMPARE(TotalsText(PreviewTotalsOf(again)),
             QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 1 笔，共 36.50 元；已导入过 2 笔；跳过 2 笔；"
                            "再次导入已导入过的 1 笔"));
    const Outcome<ImportMade> outcome = RunImport(store_, again, QDate(2027, 1, 3));
    QVERIFY2(outcome, qPrintable(outcome.Reason()));
    QCOMPARE(outcome->Message(), QStringLiteral("导入完成：收入账本新增 0 笔，支出账本新增 1 笔，未导入 4 笔。"));
    const std::vector<LedgerRecord> expense = ReadLedger(LedgerKind::Expense);
    QCOMPARE(expense.size(), size_t(3));
    // The second import appends a record equal to the first one; nothing in the ledger marks it as
    // a repeat.
    QCOMPARE(expense[2], expense[0]);

    // The same row in two bills chosen together says which one holds it first, and goes in once.
    const ImportPreview overlapping = BuildPreview(store_, kToday, Bills({"wechat_2022.csv", "wechat_2022.csv"}));
    // The repeat names the bill and the line that hold the payment first. Unlike the 已导入过 row
    // ticked above, it can't be ticked by hand.
    QCOMPARE(overlapping.rows[6].FateText(), QStringLiteral("与 wechat_2022.csv 第 18 行重复"));
    QVERIFY(!overlapping.rows[6].Tickable());
    QCOMPARE(overlapping.rows[0].FateText(), QStringLiteral("导入"));
}

void BillFatesTest::printedPreviewSaysWhatWasMendedAndWhyARowIsKnown()
{
    // In this literal \xff is the character U+00FF, which the fixture writes as the two UTF-8
    // bytes C3 BF. They are swapped for a lone FF afterwards, a byte that valid UTF-8 never
    // contains, so the reader has exactly one place to mend.
    const QString bill =
        WriteWeChatBill(base_->File(QStringLiteral("stray.csv")),
                        {QStringLiteral("2023-05-01 10:00:00,商户消费,某某店,物,支出,¥1.00,零钱,支付成功,1,,/"),
                         QStringLiteral("2023-05-02 10:00:00,商户消费,某\xff店,物,支出,¥2.00,零钱,支付成功,2,,/")});
    QByteArray bytes = FileBytes(bill);
    bytes.replace("\xc3\xbf", "\xff"); // the stray byte itself, not its UTF-8 form
    QVERIFY(WriteFileBytes(bill, bytes));
    ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    // Leaving the mended row out gives the printed table one known row and one new row to tell
    // apart.
    preview.rows[1].ticked = false;
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));

    const QStringList lines = PreviewTableText(BuildPreview(store_, kToday, Bills({bill}))).split(u'\n');
    // QStringList::value() gives an empty string for an index past the end, so a table that is too
    // short fails the check instead of stopping the program.
    QCOMPARE(lines.value(1), QStringLiteral("账单中有 1 处不是有效的 UTF-8 文字，已替换为 \uFFFD"));
    QVERIFY2(lines.value(3).contains(QStringLiteral("已导入过（2026-12-20 已导入支出账本）")),
             qPrintable(lines.value(3)));
    // 已导入过 itself contains 导入, so finding 导入 proves nothing until the longer text is ruled out.
    QVERIFY2(lines.value(4).contains(QStringLiteral("导入")) && !lines.value(4).contains(QStringLiteral("已导入过")),
             qPrintable(lines.value(4)));
}

void BillFatesTest::aRefundLowersTheExpenseItRefunds_data()
{
    QTest::addColumn<bool>("weChat");
    QTest::addColumn<QStringList>("rows");
    // The refund's order number, 11_22, begins with the payment's 11, and its direction is neither
    // 收入 nor 支出.
    QTest::newRow("Alipay: 退款成功, 不计收支")
        << false
        << QStringList{"2023-02-12 10:00:00,日用百货,某某超市,/,纸巾,支出,100.00,余额宝,交易成功,11,,,",
                       "2023-02-20 11:00:00,日用百货,某某超市,/,退款-纸巾,不计收支,30.50,余额宝,退款成功,11_22,,,"};
    // Here the numbers 21 and 22 share no such link, and the payment's own status already mentions
    // the ¥30.50 given back.
    QTest::newRow("WeChat: a refund row of 收入")
        << true
        << QStringList{"2023-02-12 10:00:00,商户消费,某某超市,纸巾,支出,¥100.00,零钱,已退款(￥30.50),21,,/",
                       "2023-02-20 11:00:00,商户消费-退款,某某超市,纸巾,收入,¥30.50,零钱,已退款,22,,/"};
}

// A refund goes into the expense ledger as a negative expense of the payment's category, on
// its own date: the month's and the category's expense come out net, and the payment stays
// as it was paid.
void BillFatesTest::aRefundLowersTheExpenseItRefunds()
{
    QFETCH(bool, weChat);
    QFETCH(QStringList, rows);
    const QString path = base_->File(QStringLiteral("refund.csv"));
    const QString bill = weChat ? WriteWeChatBill(path, rows) : WriteAlipayBill(path, rows);
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    QCOMPARE(preview.rows.size(), size_t(2));
    QCOMPARE(preview.rows[1].FateText(), QStringLiteral("导入"));
    // The WeChat row says 收入 and the Alipay row 不计收支, yet both must end up as expenses.
    QCOMPARE(preview.rows[1].kind, std::optional(LedgerKind::Expense));
    QCOMPARE(preview.rows[1].category, preview.rows[0].category);
    QCOMPARE(preview.rows[1].AmountText(), QStringLiteral("-30.50"));
    // 100.00 - 30.50 = 69.50, while the count stays at 2 because the refund is a record of its
    // own.
    QCOMPARE(TotalsText(PreviewTotalsOf(preview)),
             QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 2 笔，共 69.50 元；已导入过 0 笔；跳过 0 笔"));
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    const std::vector<LedgerRecord> expense = ReadLedger(LedgerKind::Expense);
    QCOMPARE(expense.size(), size_t(2));
    // The payment keeps its full amount even where its status reads 已退款(￥30.50); lowering it too
    // would take the refund off twice.
    QCOMPARE(expense[0].amount, 100.0);
    QCOMPARE(expense[1].amount, -30.5);
    QCOMPARE(expense[1].date, QDate(2023, 2, 20));
    QCOMPARE(expense[1].category, expense[0].category);
    QVERIFY(ReadLedger(LedgerKind::Income).empty());
    // Imported once: the same bill again offers nothing new.
    const ImportPreview again = BuildPreview(store_, kToday, Bills({bill}));
    QCOMPARE(again.rows[1].FateText(), QStringLiteral("已导入过"));
}

void BillFatesTest::aWithdrawalsFeeIsAnExpense_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("fate");
    QTest::addColumn<double>("expense"); // the amount booked, 0 for none
    // The fee stands in the last field, 备注. The ¥500.00 withdrawn must not reach the ledger, just
    // the 0.50.
    QTest::newRow("服务费¥0.50")
        << "2022-06-06 09:00:00,零钱提现,招商银行(1234),/,/,¥500.00,零钱,提现已到账,31,/,服务费¥0.50"
        << "导入" << 0.5;
    // Differs in the full-width ￥ sign and in having a single decimal.
    QTest::newRow("服务费￥12.3")
        << "2022-06-06 09:00:00,零钱提现,招商银行(1234),/,/,¥6150.00,零钱,提现已到账,32,/,服务费￥12.3"
        << "导入" << 12.3;
    QTest::newRow("no fee") << "2022-06-06 09:00:00,零钱提现,招商银行(1234),/,/,¥500.00,零钱,提现已到账,33,/,/"
                            << "跳过：不计收支" << 0.0;
    // A fee of zero is treated like no fee, so no empty record is booked.
    QTest::newRow("服务费¥0.00")
        << "2022-06-06 09:00:00,零钱提现,招商银行(1234),/,/,¥500.00,零钱,提现已到账,34,/,服务费¥0.00"
        << "跳过：不计收支" << 0.0;
    // This row ends after 交易单号, with 9 of the 11 fields, so there is no 备注 to look into and it
    // must read as having no fee.
    QTest::newRow("a row cut before 备注")
        << "2022-06-06 09:00:00,零钱提现,招商银行(1234),/,/,¥500.00,零钱,提现已到账,35"
        << "跳过：不计收支" << 0.0;
    // The same remark on a 转账 row books nothing: the type has to be 零钱提现 for the fee to count.
    QTest::newRow("a fee on a transfer") << "2022-06-06 09:00:00,转账,某人,/,/,¥500.00,零钱,已存入零钱,36,/,服务费¥0.50"
                                         << "跳过：不计收支" << 0.0;
}

// A withdrawal moves the family's own money; its fee is spent and goes into the expense ledger.
void BillFatesTest::aWithdrawalsFeeIsAnExpense()
{
    QFETCH(QString, row);
    QFETCH(QString, fate);
    QFETCH(double, expense);
    const QString bill = WriteWeChatBill(base_->File(QStringLiteral("withdrawal.csv")), {row});
    const ImportPreview preview = BuildPreview(store_, kToday, Bills({bill}));
    // The withdrawal and its fee make one preview row, not two.
    QCOMPARE(preview.rows.size(), size_t(1));
    QCOMPARE(preview.rows[0].FateText(), fate);
    QVERIFY(WroteAll(RunImport(store_, preview, kToday)));
    const std::vector<LedgerRecord> booked = ReadLedger(LedgerKind::Expense);
    QVERIFY(ReadLedger(LedgerKind::Income).empty());
    // Comparing with 0.0 exactly is sound because the value comes straight from the table.
    // Returning here also keeps the checks below from indexing an empty vector.
    if (expense == 0.0) {
        QVERIFY(booked.empty());
        return;
    }
    // A failed QCOMPARE returns from the test function, so booked[0] is not reached unless there
    // is a record.
    QCOMPARE(booked.size(), size_t(1));
    QCOMPARE(booked[0].amount, expense);
    QCOMPARE(booked[0].date, QDate(2022, 6, 6));
    QVERIFY2(booked[0].note.contains(QStringLiteral("零钱提现服务费")), qPrintable(booked[0].note));
    // Imported once: the same bill again offers nothing new.
    QCOMPARE(BuildPreview(store_, kToday, Bills({bill})).rows[0].FateText(), QStringLiteral("已导入过"));
}

// Builds a main() around QCoreApplication, so the tests need no display. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(BillFatesTest)
#include "test_bill_fates.moc"
