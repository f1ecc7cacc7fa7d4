// The status line's budget warning follows every change of the expenses through the change
// notices: an add, a modify and their undo and redo in the window, and a change another program
// makes to the expense ledger.

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "budget/budget_file.h"
#include "store/change_notices.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

const QDate kToday(2026, 12, 20);
const QColor kAmber(0xa0, 0x5a, 0x00);
const QColor kRed(0xc0, 0x00, 0x00);

} // namespace

class BudgetWarningsTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void warningFollowsUndoAndRedo();
    void anotherProgramsChangeWarns_data();
    void anotherProgramsChangeWarns();
    void budgetSetLaterIsMeasuredFromTheExpensesThen();

private:
    QColor LineColour();
    // Until the notice of the change just made has been followed.
    void WaitForNotice(QSignalSpy& notices) { QVERIFY(notices.count() > 0 || notices.wait(10000)); }
    std::unique_ptr<WindowFixture> f_;
};

void BudgetWarningsTest::init()
{
    f_ = std::make_unique<WindowFixture>(QDateTime(kToday, QTime(9, 0)));
    // This month: 1500 of 2000 for 餐饮, 300 of 500 for 交通, 1800 of 2800 in all.
    WriteLedger(LedgerKind::Expense,
                {Record(1500, kToday, "妈妈", "餐饮"), Record(300, kToday.addDays(-1), "妈妈", "交通")});
    WriteCategories(LedgerKind::Expense, {"餐饮", "交通"});
    RecordStore setUp;
    QVERIFY(SetBudget(setUp, "餐饮", BudgetMonth::Of(kToday), 2000));
    QVERIFY(SetBudget(setUp, "交通", BudgetMonth::Of(kToday), 500));
    QVERIFY(SetBudget(setUp, QString(), BudgetMonth::Of(kToday), 2800));
    QVERIFY(QTest::qWaitForWindowExposed(&f_->Open()));
}

void BudgetWarningsTest::cleanup()
{
    QVERIFY2(f_->Dialogs().Problems().isEmpty(), qPrintable(f_->Dialogs().Problems().join(u'\n')));
    f_.reset();
}

QColor BudgetWarningsTest::LineColour()
{
    auto* line = f_->Find<QLabel>("状态行");
    line->ensurePolished();
    return line->palette().color(QPalette::WindowText);
}

void BudgetWarningsTest::warningFollowsUndoAndRedo()
{
    WindowFixture& f = *f_;
    MainWindow& window = f.Window();
    const QString dining = QStringLiteral("餐饮本月已用 85%：1700 / 2000 元");
    f.Click("按钮2");
    f.Click("按钮11");
    f.Type("支出框", "200");
    f.Find<QComboBox>("支出项")->setCurrentText("餐饮");
    f.Click("按钮11");
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("添加成功！"));
    QTRY_COMPARE(window.StatusText(), dining);
    QCOMPARE(LineColour(), kAmber);

    // The new record moves to 交通 and grows: 交通 past 100 % and the total past 80 %.
    f.Type("支出框", "450");
    f.Find<QComboBox>("支出项")->setCurrentText("交通");
    f.Dialogs().AnswerYes();
    f.Click("按钮12");
    QCOMPARE(f.Dialogs().Texts().last(), QStringLiteral("修改成功！"));
    QTRY_COMPARE(
        window.StatusText(),
        QStringLiteral("交通本月超支 250 元（已用 150%：750 / 500 元）；全部支出本月已用 80%：2250 / 2800 元"));
    QCOMPARE(LineColour(), kRed);

    // The modify taken back puts the 200 into 餐饮 again, which crosses 80 % once more.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(window.StatusText(), dining);
    QCOMPARE(LineColour(), kAmber);

    // The add taken back crosses nothing: the undo's outcome stays, with no warning after it.
    QSignalSpy notices(&f.Store().Notices(), &ChangeNotices::filesChanged);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    WaitForNotice(notices);
    QCOMPARE(window.StatusText(), QStringLiteral("已撤销：添加 本次支出:200"));

    // Made again, it crosses 80 % again.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(window.StatusText(), dining);
    QCOMPARE(LineColour(), kAmber);
}

void BudgetWarningsTest::anotherProgramsChangeWarns_data()
{
    QTest::addColumn<QByteArray>("sql"); // what the other program does to the expense ledger
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("an expense added to 餐饮")
        << QByteArray("INSERT INTO \"记录\" VALUES (200, '2026-12-20', '乖乖', '餐饮', '');")
        << QStringLiteral("餐饮本月已用 85%：1700 / 2000 元") << kAmber;
    QTest::newRow("交通 raised past its budget")
        << QByteArray("UPDATE \"记录\" SET \"本次支出\" = 750 WHERE \"支出项\" = '交通';")
        << QStringLiteral("交通本月超支 250 元（已用 150%：750 / 500 元）；全部支出本月已用 80%：2250 / 2800 元")
        << kRed;
    QTest::newRow("an expense of last month") // this month's budgets crossed by none
        << QByteArray("INSERT INTO \"记录\" VALUES (900, '2026-11-30', '乖乖', '餐饮', '');") << QString() << QColor();
}

void BudgetWarningsTest::anotherProgramsChangeWarns()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, line);
    QFETCH(QColor, colour);
    QSignalSpy notices(&f_->Store().Notices(), &ChangeNotices::filesChanged);
    QVERIFY(RunSql(LedgerPath(LedgerKind::Expense), sql.constData()));
    WaitForNotice(notices);
    QCOMPARE(f_->Window().StatusText(), line);
    if (colour.isValid())
        QCOMPARE(LineColour(), colour);
}

void BudgetWarningsTest::budgetSetLaterIsMeasuredFromTheExpensesThen()
{
    // A window started without budgets; 餐饮 has 1700 by the time another program sets its budget
    // of 2000.
    f_.reset(); // the base directory of init() made way before the new one is made
    f_ = std::make_unique<WindowFixture>(QDateTime(kToday, QTime(9, 0)));
    WriteLedger(LedgerKind::Expense, {Record(1700, kToday, "妈妈", "餐饮")});
    WriteCategories(LedgerKind::Expense, {"餐饮"});
    QVERIFY(QTest::qWaitForWindowExposed(&f_->Open()));
    QSignalSpy notices(&f_->Store().Notices(), &ChangeNotices::filesChanged);
    RecordStore elsewhere;
    QVERIFY(SetBudget(elsewhere, "餐饮", BudgetMonth::Of(kToday), 2000));
    WaitForNotice(notices);
    notices.clear();

    // One more yuan: 85 % before it and after, so nothing is crossed.
    QVERIFY(
        RunSql(LedgerPath(LedgerKind::Expense), "INSERT INTO \"记录\" VALUES (1, '2026-12-20', '乖乖', '餐饮', '');"));
    WaitForNotice(notices);
    QCOMPARE(f_->Window().StatusText(), QString());
}

QTEST_MAIN(BudgetWarningsTest)
#include "test_budget_warnings.moc"
