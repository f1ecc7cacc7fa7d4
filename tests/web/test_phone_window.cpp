// The open window and a real qinghe-web on its base directory: a phone's entry shows in the
// window's list without a click, and 撤销 takes it back like an add made in the window, while
// its id stays booked, so that the phone's replay of that entry does not bring it back.

#include <QAction>
#include <QJsonObject>
#include <QUuid>

#include <csignal>

#include "support/file_helpers.h"
#include "support/window_fixture.h"
#include "web/entry_booking.h"
#include "web_process.h"

namespace {

// Long enough on a loaded machine; how soon it shows is measured by the benchmark.
constexpr int kShowWait = 10000;

QJsonObject Entry(const QString& id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("kind"), QStringLiteral("支出")},
            {QStringLiteral("amount"), QStringLiteral("12.5")},
            {QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)},
            {QStringLiteral("person"), QStringLiteral("乖乖")},
            {QStringLiteral("category"), QStringLiteral("零食")},
            {QStringLiteral("note"), QStringLiteral("地铁站的包子")}};
}

int TimesBooked(const QString& note)
{
    int times = 0;
    for (const LedgerRecord& record : ReadLedger(LedgerKind::Expense))
        times += record.note == note;
    return times;
}

bool IdLogged(const QString& id)
{
    RecordStore store;
    const Outcome<RecordTable> ids = SnapshotOf(store, BookedIdsPath());
    if (!ids)
        return false;
    const int column = ids->ColumnOf(QStringLiteral("编号"));
    for (qint64 i = 0; i < ids->Count(); ++i)
        if (AsText(ids->Value(i, column)) == id)
            return true;
    return false;
}

} // namespace

class PhoneWindowTest final : public QObject {
    Q_OBJECT
private slots:
    // The phone's connection may end while the service is killed at cleanup.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void init();
    void cleanup();
    void entryShowsAndUndoTakesItBackForGood();
    void undoRefusedWhenTheEntryWasChangedSince();
    void entriesBookedBeforeTheWindowOpenedAreNotItsToUndo();

private:
    int ListRows() { return f_->Window().findChild<ListBox*>(QStringLiteral("支出明细超级列表框"))->RowCount(); }
    QAction* Action(const char* name) { return f_->Window().findChild<QAction*>(QString::fromUtf8(name)); }
    // Books the entry from the phone and waits until the window's list and undo show it.
    void BookAndWaitForTheWindow(const QString& id);

    std::unique_ptr<WindowFixture> f_;
    std::unique_ptr<WebProcess> service_;
    QString cookie_;
};

void PhoneWindowTest::init()
{
    f_ = std::make_unique<WindowFixture>();
    WriteLedger(LedgerKind::Expense, {Record(10, QDate(2026, 12, 1), "爸爸", "餐饮", "早饭")});
    service_ = std::make_unique<WebProcess>(f_->Base().Path());
    QVERIFY(service_->Port() > 0);
    cookie_ = PairPhone(f_->Base().Path(), service_->Port());
    QVERIFY(!cookie_.isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(&f_->Open()));
    f_->Click(QStringLiteral("按钮2"));
    QCOMPARE(ListRows(), 1);
}

void PhoneWindowTest::cleanup()
{
    QVERIFY2(f_->Dialogs().Problems().isEmpty(), qPrintable(f_->Dialogs().Problems().join(u'\n')));
    service_.reset();
    f_.reset();
}

void PhoneWindowTest::BookAndWaitForTheWindow(const QString& id)
{
    const PhoneAnswer answer = SendEntry(service_->Port(), cookie_, Entry(id));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body.value(QLatin1String("state")).toString(), QStringLiteral("已记账"));
    QTRY_COMPARE_WITH_TIMEOUT(ListRows(), 2, kShowWait);
    QTRY_COMPARE_WITH_TIMEOUT(Action("撤销")->text(), QStringLiteral("撤销(&U)：手机记账 本次支出:12.5"), kShowWait);
}

void PhoneWindowTest::entryShowsAndUndoTakesItBackForGood()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    BookAndWaitForTheWindow(id);
    QCOMPARE(TimesBooked(QStringLiteral("地铁站的包子")), 1);

    Action("撤销")->trigger();
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("已撤销：手机记账 本次支出:12.5"));
    QCOMPARE(TimesBooked(QStringLiteral("地铁站的包子")), 0);
    QCOMPARE(ListRows(), 1);
    QVERIFY(IdLogged(id));

    // The phone, not told of the undo, sends the entry again after a lost answer: it is not booked again.
    const PhoneAnswer replay = SendEntry(service_->Port(), cookie_, Entry(id));
    QCOMPARE(replay.status, 200);
    QCOMPARE(replay.body.value(QLatin1String("before")).toBool(), true);
    QCOMPARE(TimesBooked(QStringLiteral("地铁站的包子")), 0);

    Action("重做")->trigger();
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("已重做：手机记账 本次支出:12.5"));
    QCOMPARE(TimesBooked(QStringLiteral("地铁站的包子")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ListRows(), 2, kShowWait);
}

void PhoneWindowTest::undoRefusedWhenTheEntryWasChangedSince()
{
    BookAndWaitForTheWindow(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QByteArray sql = QStringLiteral("UPDATE \"记录\" SET \"%1\"='改过' WHERE \"%1\"='地铁站的包子'")
                               .arg(FilesOf(LedgerKind::Expense).noteField)
                               .toUtf8();
    QVERIFY(RunSql(LedgerPath(LedgerKind::Expense), sql.constData()));

    Action("撤销")->trigger();
    QCOMPARE(f_->Window().StatusText(), QStringLiteral("撤销失败：这条记录已被另一个程序改过"));
    QCOMPARE(TimesBooked(QStringLiteral("改过")), 1);
}

void PhoneWindowTest::entriesBookedBeforeTheWindowOpenedAreNotItsToUndo()
{
    // A window opened after the entry was booked has nothing to undo.
    BookAndWaitForTheWindow(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QVERIFY(QTest::qWaitForWindowExposed(&f_->Open()));
    QCOMPARE(Action("撤销")->text(), QStringLiteral("撤销(&U)"));
    QVERIFY(!Action("撤销")->isEnabled());
}

QTEST_MAIN(PhoneWindowTest)
#include "test_phone_window.moc"
