// The first click on 收入 right after start-up, while the ledger is still being read whole: the
// page shows its first records, its current record and its 小计 from the ledger's summary at
// once, and waits visibly for the records only when it needs more of them.

#include <QDateEdit>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <optional>

#include "screen/busy_wait.h"
#include "support/held_ledger.h"
#include "support/window_fixture.h"

namespace {

const QString kList = QStringLiteral("收入明细超级列表框");

// Record n (from 1) of the income ledger: n yuan on the (n - 1)th day after 2025-01-01.
std::vector<LedgerRecord> HundredRecords()
{
    std::vector<LedgerRecord> records;
    for (int n = 1; n <= 100; ++n)
        records.push_back(Record(n, QDate(2025, 1, 1).addDays(n - 1), Persons()[n % 3], QStringLiteral("工资"),
                                 QStringLiteral("第%1笔").arg(n)));
    return records;
}

// The ledgers as the last session's end left them, with their summaries.
void LastSession()
{
    WriteLedger(LedgerKind::Income, HundredRecords());
    WriteLedger(LedgerKind::Expense, {Record(250.5, QDate(2026, 12, 5))});
    RecordStore last;
    for (const LedgerKind kind : kLedgerKinds)
        last.ReadInBackground(LedgerPath(kind), LedgerLayout(kind)).wait();
}

// The window started with the income ledger's lock held by another program, as the program
// starts, reading both ledgers in the background. The lock is let go as soon as the window
// waits for the records, which it counts.
class HeldStart final {
public:
    explicit HeldStart(WindowFixture& f) : f_(f)
    {
        f_.Open();
        held_.emplace(LedgerPath(LedgerKind::Income));
        f_.Window().ReadLedgersInBackground();
        f_.Store().SetWaitingFunction([this](bool waiting) {
            if (waiting) {
                ++waits_;
                held_.reset();
            }
            ShowWaiting(waiting);
        });
    }
    bool Held() const { return held_ && held_->Held(); }
    int Waits() const { return waits_; }

private:
    WindowFixture& f_;
    std::optional<HeldLedger> held_;
    int waits_ = 0;
};

QStringList RowTexts(const ListBox& list, int row)
{
    QStringList texts;
    for (int column = 0; column < 5; ++column)
        texts << list.CellText(row, column);
    return texts;
}

} // namespace

class FirstLedgerClickTest final : public QObject {
    Q_OBJECT
private slots:
    void pageWhileTheLedgerIsRead();
    void scrollingWaitsForTheRecords();
    void ledgerChangedWhileClosedWaitsForTheRecords();
};

void FirstLedgerClickTest::pageWhileTheLedgerIsRead()
{
    WindowFixture f;
    LastSession();
    HeldStart start(f);
    QVERIFY(start.Held());

    f.Click("按钮1");
    QCOMPARE(f.Text("进帐框"), QStringLiteral("1"));
    QCOMPARE(f.Find<QDateEdit>("进帐时间")->date(), QDate(2025, 1, 1));
    QCOMPARE(f.Text("进帐小计"), QStringLiteral("5050"));
    auto* list = f.Find<ListBox>(kList);
    QCOMPARE(list->RowCount(), 100);
    (void)list->grab(); // every row on screen drawn
    const int lastShown = list->rowAt(list->viewport()->height() - 1);
    QVERIFY(lastShown >= 2);
    QCOMPARE(RowTexts(*list, 0), (QStringList{"1", "2025年1月1日", "妈妈", "工资", "第1笔"}));
    QCOMPARE(RowTexts(*list, 1), (QStringList{"2", "2025年1月2日", "乖乖", "工资", "第2笔"}));
    QCOMPARE(RowTexts(*list, 2), (QStringList{"3", "2025年1月3日", "爸爸", "工资", "第3笔"}));
    QCOMPARE(start.Waits(), 0);
    QVERIFY(!QGuiApplication::overrideCursor());

    // The page's own buttons take the ledger once it is read.
    f.Click("按钮19");
    QCOMPARE(f.Text("进帐框"), QStringLiteral("2"));
    QCOMPARE(f.Text("进帐小计"), QStringLiteral("5050"));
    QCOMPARE(start.Waits(), 1);
    f.Click("按钮21");
    QCOMPARE(f.Text("进帐框"), QStringLiteral("100"));
    QCOMPARE(RowTexts(*list, 99), (QStringList{"100", "2025年4月10日", "妈妈", "工资", "第100笔"}));
}

void FirstLedgerClickTest::scrollingWaitsForTheRecords()
{
    WindowFixture f;
    LastSession();
    HeldStart start(f);
    QVERIFY(start.Held());
    f.Click("按钮1");
    auto* list = f.Find<ListBox>(kList);
    list->scrollToBottom();
    (void)list->grab();
    QCOMPARE(start.Waits(), 1);
    QCOMPARE(RowTexts(*list, 99), (QStringList{"100", "2025年4月10日", "妈妈", "工资", "第100笔"}));
    QCOMPARE(RowTexts(*list, 64), (QStringList{"65", "2025年3月6日", "乖乖", "工资", "第65笔"}));
    QCOMPARE(RowTexts(*list, 63), (QStringList{"64", "2025年3月5日", "妈妈", "工资", "第64笔"}));
    QCOMPARE(f.Text("进帐框"), QStringLiteral("1"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void FirstLedgerClickTest::ledgerChangedWhileClosedWaitsForTheRecords()
{
    WindowFixture f;
    LastSession();
    {
        // Another program changes the first record and appends one while this one is closed.
        RecordStore other;
        QVERIFY(other.Open(LedgerPath(LedgerKind::Income)));
        QVERIFY(other.Write(Record(1.25, QDate(2024, 12, 31)).Values()));
        QVERIFY(other.Append(Record(0.5, QDate(2026, 3, 2)).Values()));
    }
    HeldStart start(f);
    QVERIFY(start.Held());
    f.Click("按钮1");
    QCOMPARE(start.Waits(), 1);
    QCOMPARE(f.Text("进帐框"), QStringLiteral("1.25"));
    QCOMPARE(f.Text("进帐小计"), QStringLiteral("5050.75"));
    auto* list = f.Find<ListBox>(kList);
    QCOMPARE(list->RowCount(), 101);
    QCOMPARE(RowTexts(*list, 0), (QStringList{"1.25", "2024年12月31日", "爸爸", "工资", ""}));
}

QTEST_MAIN(FirstLedgerClickTest)
#include "test_first_ledger_click.moc"
