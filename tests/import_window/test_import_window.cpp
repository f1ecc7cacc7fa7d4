#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include "bills/import_files.h"
#include "import_window/import_window.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// The macro has to be a string literal, since it is joined to "/" when compiled. Names are taken
// as Latin-1, so fixture names should stay ASCII.
QString Fixture(const char* name) { return QStringLiteral(QINGHE_BILL_FIXTURES "/") + QLatin1String(name); }

} // namespace

// The tests address the preview's columns by number: 0 tick, 1 date, 2 time, 3 income or expense,
// 4 amount, 5 category, 6 note, 7 what happens to the row.
class ImportWindowTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importsABillAndASecondImportAddsNothing();
    void refusedFilesAreNamedAndTheOthersPreviewed();
    void cancelLeavesTheLedgerPageAsItWas();
    void menuIsLockedWhileAdding();
    void anAlreadyImportedRowCanBeTickedToGoInAgain();
    void whatTheReadingMendedIsShown();

private:
    // Presses Ctrl+I and returns the preview window that opened, or nullptr.
    ImportWindow* OpenImport(const QStringList& files);
    // Belongs to one preview; fetch it again after opening another.
    QAbstractItemModel* PreviewModel(ImportWindow* window);
    // Gives the displayed text, so the tick column reads as empty; ticks need Qt::CheckStateRole.
    QString Cell(ImportWindow* window, int row, int column);

    std::unique_ptr<WindowFixture> fixture_;
};

void ImportWindowTest::init()
{
    // Given no time, the fixture starts on 2026-12-20, the date an imported row's tooltip shows
    // further down.
    fixture_ = std::make_unique<WindowFixture>();
    fixture_->Open();
}

void ImportWindowTest::cleanup()
{
    // Puts the collected problems into the failure message, one to a line.
    QVERIFY2(fixture_->Dialogs().Problems().isEmpty(), qPrintable(fixture_->Dialogs().Problems().join(u'\n')));
    fixture_.reset();
}

// Returns nullptr both when the main window doesn't become active and when no preview opens. Tests
// that expect no preview rely on the second.
ImportWindow* ImportWindowTest::OpenImport(const QStringList& files)
{
    // A closed preview waiting for its deferred deletion would still be a child of the main
    // window, and findChild could return it instead of the new one. Such deletions don't run by
    // themselves without an event loop, so they are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MainWindow& window = fixture_->Window();
    // The list is captured by value because the chooser outlives this call.
    window.SetBillFileChooser([files] { return files; });
    // A preview open before may have taken the focus, and the shortcut needs an active main
    // window.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return nullptr;
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    return window.findChild<ImportWindow*>();
}

QAbstractItemModel* ImportWindowTest::PreviewModel(ImportWindow* window)
{
    return window->findChild<QTableView*>(QStringLiteral("预览列表"))->model();
}

QString ImportWindowTest::Cell(ImportWindow* window, int row, int column)
{
    QAbstractItemModel* model = PreviewModel(window);
    return model->data(model->index(row, column)).toString();
}

void ImportWindowTest::importsABillAndASecondImportAddsNothing()
{
    WindowFixture& f = *fixture_;
    // The expense page is opened before the import, so that its list can be seen to refresh
    // afterwards.
    f.Click(QStringLiteral("按钮2"));
    QCOMPARE(f.Find<ListBox>(QStringLiteral("支出明细超级列表框"))->model()->rowCount(), 0);

    ImportWindow* window = OpenImport({Fixture("alipay_2023.csv")});
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The ten rows are 1 income, 6 expenses and 3 skipped. The expenses add up with the refund as
    // a negative amount: 49.74 + 23.50 - 15.66 + 50 + 32 + 8 = 147.58.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("汇总标签"))->text(),
             QStringLiteral("收入：导入 1 笔，共 3000.00 元；支出：导入 6 笔，共 147.58 元；已导入过 0 笔；跳过 3 笔"));
    QAbstractItemModel* model = PreviewModel(window);
    QCOMPARE(model->rowCount(), 10);
    const QStringList first{"", "2023-02-12", "21:32:14", "支出", "49.74", "餐饮", "美团 · 美团订单-外卖", "导入"};
    for (int column = 0; column < first.size(); ++column)
        QCOMPARE(Cell(window, 0, column), first[column]);
    QCOMPARE(Cell(window, 2, 7), QStringLiteral("跳过：交易关闭"));
    QCOMPARE(Cell(window, 6, 7), QStringLiteral("跳过：无法识别的行（第 28 行）"));
    QCOMPARE(model->data(model->index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QVERIFY(!(model->flags(model->index(2, 0)) & Qt::ItemIsUserCheckable)); // a skipped row has no tick

    // The user picks 妈妈, unticks the 滴滴 row and chooses 买菜 for 美团 in its combo.
    window->findChild<QComboBox*>(QStringLiteral("人员框"))->setCurrentText(QStringLiteral("妈妈"));
    // This row is 23.50, so the expense total has to fall from 147.58 to 124.08 and the count from
    // 6 to 5.
    QVERIFY(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    auto* table = window->findChild<QTableView*>(QStringLiteral("预览列表"));
    // The combo exists only while the cell is being edited, so editing has to start before it can
    // be found.
    table->edit(model->index(0, 5));
    auto* combo = table->findChild<QComboBox*>(QStringLiteral("分类组合框"));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 13); // the expense categories of a new base directory
    combo->setCurrentText(QStringLiteral("买菜"));
    QTest::keyClick(combo, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits the editor's choice through a queued call
    QCOMPARE(Cell(window, 0, 5), QStringLiteral("买菜"));
    QCOMPARE(Cell(window, 1, 7), QStringLiteral("不导入"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("汇总标签"))->text(),
             QStringLiteral("收入：导入 1 笔，共 3000.00 元；支出：导入 5 笔，共 124.08 元；已导入过 0 笔；跳过 3 笔；"
                            "不导入 1 笔"));

    // Leaves the closing message as the one dialog to check.
    f.Dialogs().Clear();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("导入按钮")), Qt::LeftButton);
    // The 4 left out are the 3 skipped rows and the unticked one: 1 + 5 + 4 makes the 10 rows of
    // the preview.
    QCOMPARE(f.Dialogs().Texts(),
             QStringList{QStringLiteral("导入完成：收入账本新增 1 笔，支出账本新增 5 笔，未导入 4 笔。")});
    QCOMPARE(f.Dialogs().Boxes().first().icon, MessageIcon::Information);
    QVERIFY(!window->isVisible());

    // The open expense page shows the new records at once.
    QCOMPARE(f.Find<ListBox>(QStringLiteral("支出明细超级列表框"))->model()->rowCount(), 5);
    const std::vector<LedgerRecord> expense = ReadLedger(LedgerKind::Expense);
    QCOMPARE(expense.size(), size_t(5));
    // Person from the box, category from the combo, note from column 6: the user's choices win
    // over the 餐饮 first offered.
    QCOMPARE(expense[0], Record(49.74, QDate(2023, 2, 12), QStringLiteral("妈妈"), QStringLiteral("买菜"),
                                QStringLiteral("美团 · 美团订单-外卖")));
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(1));

    // Again: the imported rows are known, the unticked one is offered, 妈妈 and 买菜 remembered.
    window = OpenImport({Fixture("alipay_2023.csv")});
    QVERIFY(window);
    QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("人员框"))->currentText(), QStringLiteral("妈妈"));
    QCOMPARE(Cell(window, 0, 5), QStringLiteral("买菜"));
    QCOMPARE(Cell(window, 0, 7), QStringLiteral("已导入过"));
    // Known are the 1 income and 5 expenses just imported. The unticked 23.50 was never written,
    // so it is offered again.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("汇总标签"))->text(),
             QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 1 笔，共 23.50 元；已导入过 6 笔；跳过 3 笔"));
    // The old pointer belonged to the closed preview, so it is replaced before use.
    QVERIFY(model = PreviewModel(window));
    // Unticks the last row that would go in. Importing nothing still ends normally, with 6 known,
    // 3 skipped and 1 unticked making the 10 left out.
    QVERIFY(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    f.Dialogs().Clear();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("导入按钮")), Qt::LeftButton);
    QCOMPARE(f.Dialogs().Texts(),
             QStringList{QStringLiteral("导入完成：收入账本新增 0 笔，支出账本新增 0 笔，未导入 10 笔。")});
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(5));
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(1));
}

// One bad file doesn't stop the others: both refusals come in one message, in the order chosen,
// and the good file between them is still previewed.
void ImportWindowTest::refusedFilesAreNamedAndTheOthersPreviewed()
{
    ImportWindow* window = OpenImport({Fixture("zip_bomb.xlsx"), Fixture("wechat_2023.xlsx"), Fixture("empty.csv")});
    QCOMPARE(fixture_->Dialogs().Texts(),
             QStringList{QStringLiteral("无法导入 zip_bomb.xlsx：解压后的内容过大（可能是压缩炸弹）。\n"
                                        "无法导入 empty.csv：文件是空的。\n这些文件的内容一笔也没有写入。")});
    QCOMPARE(fixture_->Dialogs().Boxes().first().icon, MessageIcon::Error);
    QVERIFY(window);
    // Rows of the one accepted file; the refused ones add none.
    QCOMPARE(PreviewModel(window)->rowCount(), 5);
    window->reject();

    fixture_->Dialogs().Clear();
    // With no file accepted, no preview opens at all.
    QVERIFY(!OpenImport({Fixture("not_a_bill.csv")}));
    QCOMPARE(fixture_->Dialogs().Texts(),
             QStringList{QStringLiteral("无法导入 not_a_bill.csv：不是支付宝或微信支付的账单（找不到账单的列名行）。\n"
                                        "这些文件的内容一笔也没有写入。")});
    // Neither a preview that was closed nor a refusal may create the import log.
    QVERIFY(!QFile::exists(ImportLogPath()));
}

void ImportWindowTest::cancelLeavesTheLedgerPageAsItWas()
{
    WindowFixture& f = *fixture_;
    WriteLedger(LedgerKind::Income,
                {Record(10, QDate(2026, 1, 1)), Record(20, QDate(2026, 1, 2)), Record(30, QDate(2026, 1, 3))});
    f.Click(QStringLiteral("按钮1"));
    // Row 1 is the record of 20, the middle one, so there is a next record to move to after the
    // cancel.
    f.SelectRow(QStringLiteral("收入明细超级列表框"), 1);
    QCOMPARE(f.Text(QStringLiteral("进帐框")), QStringLiteral("20"));
    ImportWindow* window = OpenImport({Fixture("wechat_2022.csv")});
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("取消按钮")), Qt::LeftButton);
    QCOMPARE(ReadLedger(LedgerKind::Income).size(), size_t(3));
    // The page's navigation still works on its ledger from the selected record.
    f.Click(QStringLiteral("按钮19"));
    QCOMPARE(f.Text(QStringLiteral("进帐框")), QStringLiteral("30"));
}

void ImportWindowTest::menuIsLockedWhileAdding()
{
    WindowFixture& f = *fixture_;
    f.Click(QStringLiteral("按钮2"));
    f.Click(QStringLiteral("按钮11"));
    QVERIFY(!f.Find<QMenu>(QStringLiteral("文件菜单"))->menuAction()->isEnabled());
    // The chooser would deliver a valid bill, so a missing preview can be put down to the lock.
    QVERIFY(!OpenImport({Fixture("wechat_2022.csv")}));
    f.Click(QStringLiteral("按钮14"));
    QVERIFY(f.Find<QMenu>(QStringLiteral("文件菜单"))->menuAction()->isEnabled());
    ImportWindow* window = OpenImport({Fixture("wechat_2022.csv")});
    QVERIFY(window);
    window->reject();
}

void ImportWindowTest::anAlreadyImportedRowCanBeTickedToGoInAgain()
{
    WindowFixture& f = *fixture_;
    ImportWindow* window = OpenImport({Fixture("wechat_2022.csv")});
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("导入按钮")), Qt::LeftButton);
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(5));

    // Moves the clock on, so that the tooltip's 2026-12-20 can be told apart from the current day.
    f.SetNow(QDateTime(QDate(2027, 1, 3), QTime(9, 0)));
    window = OpenImport({Fixture("wechat_2022.csv")});
    QVERIFY(window);
    QAbstractItemModel* model = PreviewModel(window);
    const QModelIndex tick = model->index(0, 0);
    QCOMPARE(Cell(window, 0, 7), QStringLiteral("已导入过"));
    QCOMPARE(model->data(model->index(0, 7), Qt::ToolTipRole).toString(), QStringLiteral("2026-12-20 已导入支出账本"));
    // Unlike a skipped row, a known one can be ticked; it just starts unticked.
    QVERIFY(model->flags(tick) & Qt::ItemIsUserCheckable);
    QCOMPARE(model->data(tick, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    QCOMPARE(Cell(window, 2, 7), QStringLiteral("已导入过")); // the withdrawal's fee too

    QVERIFY(model->setData(tick, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(Cell(window, 0, 7), QStringLiteral("已导入过，仍导入"));
    // The bill's 6 rows are now 5 known and 1 ticked again, and that one is counted in the expense
    // total too.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("汇总标签"))->text(),
             QStringLiteral("收入：导入 0 笔，共 0.00 元；支出：导入 1 笔，共 28.16 元；已导入过 5 笔；跳过 0 笔；"
                            "再次导入已导入过的 1 笔"));

    // Asked once, 否 the default: 否 leaves the preview open and the ledger as it was.
    const QString question = QStringLiteral("勾选的记录中有 1 笔已导入过，再导入一次会在账本里记两遍。仍然导入吗？");
    auto* importButton = window->findChild<QPushButton*>(QStringLiteral("导入按钮"));
    f.Dialogs().Clear();
    // Set before the click, which asks the question while it is handled.
    f.Dialogs().AnswerNo();
    QTest::mouseClick(importButton, Qt::LeftButton);
    QCOMPARE(f.Dialogs().Texts(), QStringList{question});
    QCOMPARE(f.Dialogs().Boxes().first().buttons, MessageButtons::YesNoDefaultNo);
    QVERIFY(window->isVisible());
    QCOMPARE(ReadLedger(LedgerKind::Expense).size(), size_t(5));

    f.Dialogs().Clear();
    f.Dialogs().AnswerYes();
    QTest::mouseClick(importButton, Qt::LeftButton);
    // The question comes again on the second try, since 否 changed nothing, and the result follows
    // it.
    QCOMPARE(f.Dialogs().Texts(),
             (QStringList{question, QStringLiteral("导入完成：收入账本新增 0 笔，支出账本新增 1 笔，未导入 5 笔。")}));
    QVERIFY(!window->isVisible());
    const std::vector<LedgerRecord> expense = ReadLedger(LedgerKind::Expense);
    QCOMPARE(expense.size(), size_t(6));
    // The copy is appended at the end and equals the first, so the later clock left no trace in
    // it.
    QCOMPARE(expense[5], expense[0]);
}

void ImportWindowTest::whatTheReadingMendedIsShown()
{
    QByteArray bill = "----------------------微信支付账单明细列表--------------------\n"
                      "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
                      "2023-05-01 10:00:00,商户消费,某某店,物,支出,¥1.00,零钱,支付成功,1,,/\n";
    // A lone 0x80 can't begin a UTF-8 character. It goes in right after a comma, between whole
    // characters, so exactly one place needs mending and the name's own bytes stay valid.
    bill.insert(bill.indexOf("某某店"), '\x80');
    const QString path = QDir::current().filePath(QStringLiteral("stray.csv"));
    WriteFileBytes(path, bill);
    ImportWindow* window = OpenImport({path});
    QVERIFY(window);
    // This short bill has no line naming an account, hence 不详.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("账单标签"))->text(),
             QStringLiteral("stray.csv（微信支付账单明细，账户 不详，1 行）：账单中有 1 处不是有效的 UTF-8 文字，"
                            "已替换为 \uFFFD"));
    // The replacement character stays visible in the note, so the user sees where the text was
    // mended.
    QCOMPARE(Cell(window, 0, 6), QStringLiteral("\uFFFD某某店 · 物"));
    window->reject();
}

// Creates a QApplication for the widgets; the moc include is needed as the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(ImportWindowTest)
#include "test_import_window.moc"
