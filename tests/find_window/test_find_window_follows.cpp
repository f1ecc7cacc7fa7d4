// The find window follows the data files while it is open, opens its calendars where the user
// looks, sits over the main window on the screen, and keeps its controls still as the user types.

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>

#include "find_window/find_model.h"
#include "find_window/find_window.h"
#include "support/drawn_image.h"
#include "support/file_helpers.h"
#include "support/window_fixture.h"

namespace {

// Drives the real program window and checks what the find window shows after the data behind it
// changes, and where windows, calendars and controls end up on the screen. Each test gets a new
// fixture whose clock is set to this moment, with small ledgers written before the main window
// opens; the find window is then opened by its shortcut. Changes are made through the pages, by
// SQL or by swapping the file, and the tests poll the find window's model and its count label
// until the expected records appear. The expected orders and the calendar's opening month depend
// on this date.
const QDateTime kNow(QDate(2026, 12, 20), QTime(10, 30));
// Long enough for the window to notice a change; it is meant to within a second.
constexpr int kWait = 5000;

// The page changes go through the main window's own controls, while the other two alter the ledger
// on disk without the program taking part.
enum class FileChange { PageAdds, PageDeletes, OtherProgramInserts, FileReplaced };

QStringList Notes(const FindModel& model)
{
    // Rows are read in the model's own order, so one comparison of the list checks the filters and
    // the sort together.
    QStringList notes;
    for (int row = 0; row < model.rowCount(); ++row)
        notes << model.data(model.index(row, 5)).toString();
    return notes;
}

QString SelectedNote(QTableView* table)
{
    // With nothing selected the result is an empty string, so a lost selection shows up as a
    // failed comparison instead of an invalid row access.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : table->model()->index(rows.first().row(), 5).data().toString();
}

} // namespace

// Lets the test tables carry the enum in a QVariant for addColumn and QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(FileChange)

class FindWindowFollowsTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every data row as well as every plain test, so no row
    // sees the records another one added or deleted.
    void init();
    void cleanup();
    void followsEveryChangeWithoutAClick_data();
    void followsEveryChangeWithoutAClick();
    void aFirstSortAfterAChangeRanksTheRecordsNow_data();
    void aFirstSortAfterAChangeRanksTheRecordsNow();
    void calendarsOpenWhereTheBoxPoints();
    void windowsOpenOverTheMainWindowOnItsScreen();
    void controlsStayPutAsTheUserTypes();

private:
    FindWindow& Open();
    std::unique_ptr<WindowFixture> f_;
};

void FindWindowFollowsTest::init()
{
    f_ = std::make_unique<WindowFixture>(kNow);
    // Three of these four notes contain 饭 and 车票 does not, so the text filter has something to
    // drop. The income note 饭补 also contains it, which lets the choice of ledger show its effect.
    WriteLedger(LedgerKind::Expense, {Record(10, QDate(2026, 12, 1), "爸爸", "餐饮", "早饭"),
                                      Record(20, QDate(2026, 12, 2), "妈妈", "餐饮", "午饭"),
                                      Record(30, QDate(2026, 12, 3), "乖乖", "餐饮", "晚饭"),
                                      Record(40, QDate(2026, 12, 4), "乖乖", "交通", "车票")});
    WriteLedger(LedgerKind::Income, {Record(500, QDate(2026, 12, 1), "爸爸", "工资", "饭补")});
    f_->Open();
}

void FindWindowFollowsTest::cleanup()
{
    // The dialog problems are read while the fixture still exists, since it owns the record of
    // them.
    QVERIFY2(f_->Dialogs().Problems().isEmpty(), qPrintable(f_->Dialogs().Problems().join(u'\n')));
    f_.reset();
}

FindWindow& FindWindowFollowsTest::Open()
{
    // The key press is a window shortcut, which Qt delivers only when the window counts as active.
    QApplication::setActiveWindow(&f_->Window());
    QTest::keyClick(&f_->Window(), Qt::Key_F, Qt::ControlModifier);
    FindWindow* window = f_->Window().findChild<FindWindow*>();
    if (window)
        (void)QTest::qWaitForWindowExposed(window);
    return *window;
}

void FindWindowFollowsTest::followsEveryChangeWithoutAClick_data()
{
    QTest::addColumn<FileChange>("change");
    QTest::addColumn<QStringList>("notesAfter"); // latest first, 饭 in the note
    QTest::newRow("a page adds") << FileChange::PageAdds << QStringList{"夜宵饭", "晚饭", "午饭", "早饭"};
    QTest::newRow("a page deletes") << FileChange::PageDeletes << QStringList{"午饭"};
    // The inserted record is dated 2026-12-20, later than the others, so it leads the descending
    // order.
    QTest::newRow("another program inserts")
        << FileChange::OtherProgramInserts << QStringList{"茶饭", "晚饭", "午饭", "早饭"};
    QTest::newRow("the file is replaced, as a restore does")
        << FileChange::FileReplaced << QStringList{"午饭", "早饭", "旧饭"};
}

void FindWindowFollowsTest::followsEveryChangeWithoutAClick()
{
    QFETCH(FileChange, change);
    QFETCH(QStringList, notesAfter);
    FindWindow& window = Open();
    // Of the five records, the ledger choice drops 饭补 and the text drops 车票, leaving three.
    f_->Find<QComboBox>("账本框")->setCurrentText("支出");
    f_->Type("文字框", "饭");
    auto* table = f_->Find<QTableView>("结果表");
    table->sortByColumn(0, Qt::DescendingOrder); // by date
    QCOMPARE(Notes(window.Model()), (QStringList{"晚饭", "午饭", "早饭"}));
    // 午饭 survives all four changes but its row can move: from 1 to 2 when a record is added above
    // it, and to 0 when 晚饭 is deleted. A selection kept by row number would therefore end on
    // another record.
    table->selectRow(1); // 午饭
    QCOMPARE(SelectedNote(table), QStringLiteral("午饭"));

    switch (change) {
    case FileChange::PageAdds:
        // 按钮11 is clicked once before the fields are filled and again after them; one record
        // results.
        f_->Click("按钮2");
        f_->Click("按钮11");
        f_->Type("支出框", "7");
        f_->Find<QPlainTextEdit>("支出备注框")->setPlainText("夜宵饭");
        f_->Click("按钮11");
        break;
    case FileChange::PageDeletes:
        f_->Click("按钮2");
        // The page lists the records in another order than the find window, with 晚饭 at row 2.
        // Deleting the higher row first leaves 早饭 at row 0.
        f_->SelectRow("支出明细超级列表框", 2); // 晚饭
        // The answer is set before the click that raises the question, and once for each deletion.
        f_->Dialogs().AnswerYes();
        f_->Click("按钮13");
        f_->SelectRow("支出明细超级列表框", 0); // 早饭
        f_->Dialogs().AnswerYes();
        f_->Click("按钮13");
        break;
    case FileChange::OtherProgramInserts:
        QVERIFY(RunSql(LedgerPath(LedgerKind::Expense),
                       "INSERT INTO \"记录\" VALUES (5, '2026-12-20', '乖乖', '零食', '茶饭');"));
        break;
    case FileChange::FileReplaced: {
        const QString ledger = LedgerPath(LedgerKind::Expense);
        // The old file lives on under another name and a new one takes its path, so this is a
        // different file and not an edit of the same one.
        QVERIFY(QFile::rename(ledger, ledger + ".old"));
        WriteLedger(LedgerKind::Expense, {Record(10, QDate(2026, 12, 1), "爸爸", "餐饮", "早饭"),
                                          Record(20, QDate(2026, 12, 2), "妈妈", "餐饮", "午饭"),
                                          Record(1, QDate(2020, 1, 1), "妈妈", "餐饮", "旧饭")});
        break;
    }
    }
    // No event reaches the find window: it notices on its own, with its filters and its sort.
    QTRY_COMPARE_WITH_TIMEOUT(Notes(window.Model()), notesAfter, kWait);
    // The label counts the filtered rows: after a page adds, it reads 共 4 笔 although the two
    // ledgers hold six records.
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 %1 笔").arg(notesAfter.size()));
    QCOMPARE(SelectedNote(table), QStringLiteral("午饭")); // the selected record stays selected
}

void FindWindowFollowsTest::aFirstSortAfterAChangeRanksTheRecordsNow_data()
{
    QTest::addColumn<FileChange>("change");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("notesAfter"); // in the sorted order, ascending
    // No filter is set in this test, so both ledgers count. The amounts rank 7, 10, 20, 30, 40,
    // 500.
    QTest::newRow("金额 after a page adds")
        << FileChange::PageAdds << 2 << QStringList{"夜宵饭", "早饭", "午饭", "晚饭", "车票", "饭补"};
    QTest::newRow("金额 after another program inserts")
        << FileChange::OtherProgramInserts << 2 << QStringList{"茶饭", "早饭", "午饭", "晚饭", "车票", "饭补"};
    // 饭补 and 早饭 share the date 2026-12-01, so this row also fixes the order of a tie.
    QTest::newRow("日期 after a page adds")
        << FileChange::PageAdds << 0 << QStringList{"饭补", "早饭", "午饭", "晚饭", "车票", "夜宵饭"};
    QTest::newRow("日期 after another program inserts")
        << FileChange::OtherProgramInserts << 0 << QStringList{"饭补", "早饭", "午饭", "晚饭", "车票", "茶饭"};
}

// The window ranks the records it took for a first sort ahead of it; a change between the
// two gives other records, which the sort ranks as they are now.
void FindWindowFollowsTest::aFirstSortAfterAChangeRanksTheRecordsNow()
{
    QFETCH(FileChange, change);
    QFETCH(int, column);
    QFETCH(QStringList, notesAfter);
    FindWindow& window = Open();
    // Seeing five records first makes sure the window has taken the old ones before the change is
    // made.
    QCOMPARE(f_->Text("笔数标签"), QStringLiteral("共 5 笔"));
    if (change == FileChange::PageAdds) {
        f_->Click("按钮2");
        f_->Click("按钮11");
        f_->Type("支出框", "7");
        f_->Find<QPlainTextEdit>("支出备注框")->setPlainText("夜宵饭");
        f_->Click("按钮11");
    } else {
        QVERIFY(RunSql(LedgerPath(LedgerKind::Expense),
                       "INSERT INTO \"记录\" VALUES (5, '2026-12-20', '乖乖', '零食', '茶饭');"));
    }
    // The sort must wait for the sixth record; sorting earlier would rank the old five and test
    // nothing new.
    QTRY_COMPARE_WITH_TIMEOUT(f_->Text("笔数标签"), QStringLiteral("共 6 笔"), kWait);
    // The order is compared straight after this call with no retry, so the sort has to be finished
    // when it returns.
    f_->Find<QTableView>("结果表")->sortByColumn(column, Qt::AscendingOrder);
    QCOMPARE(Notes(window.Model()), notesAfter);
}

void FindWindowFollowsTest::calendarsOpenWhereTheBoxPoints()
{
    Open();
    for (const char* name : {"起始日期框", "截止日期框"}) {
        auto* box = f_->Find<QDateEdit>(name);
        QCOMPARE(box->text(), QStringLiteral("不限"));
        const auto openCalendar = [&] {
            // The click lands six pixels from the right edge at half height, on the drop-down
            // arrow and not on the date text.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
            QTRY_VERIFY(box->calendarWidget()->isVisible());
        };
        openCalendar();
        QCOMPARE(box->calendarWidget()->yearShown(), 2026); // this month, while the box shows 不限
        QCOMPARE(box->calendarWidget()->monthShown(), 12);
        // The popup is closed so that the next click opens it afresh, which is when the month to
        // show is chosen.
        box->calendarWidget()->window()->hide();
        box->setDate(QDate(2024, 5, 10));
        openCalendar();
        QCOMPARE(box->calendarWidget()->yearShown(), 2024); // the date shown
        QCOMPARE(box->calendarWidget()->monthShown(), 5);
        box->calendarWidget()->window()->hide();
    }
}

void FindWindowFollowsTest::windowsOpenOverTheMainWindowOnItsScreen()
{
    MainWindow& main = f_->Window();
    const QRect screen = main.screen()->availableGeometry();
    // The second place leaves only a 200 by 150 corner of the main window on the screen, so a
    // window centred on a larger main window must be pushed back inside.
    for (const QPoint at : {QPoint(0, 0), QPoint(screen.width() - 200, screen.height() - 150)}) {
        main.move(at);
        QWidget other(&main, Qt::Window); // any other window the program opens
        other.resize(300, 200);
        QDialog dialog(&main); // and any dialog, as the import preview is
        dialog.resize(900, 500);
        QList<QWidget*> windows{&other, &dialog};
        if (at.isNull())
            windows.prepend(&Open()); // the find window is placed when it is first shown
        for (QWidget* window : windows) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QRect placed = window->frameGeometry();
            QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                             .arg(window->objectName())
                                                             .arg(placed.x())
                                                             .arg(placed.y())
                                                             .arg(placed.width())
                                                             .arg(placed.height())));
            // Centred on the main window, moved only as far as the screen's edge asks.
            const QPoint centre = main.frameGeometry().center();
            // On a screen spanning 0 to 1919, a window 900 wide may have its centre from 450 to
            // 1469; a main window centred at 2000 gives 1469.
            const int x =
                std::clamp(centre.x(), screen.left() + placed.width() / 2, screen.right() - placed.width() / 2);
            const int y =
                std::clamp(centre.y(), screen.top() + placed.height() / 2, screen.bottom() - placed.height() / 2);
            QVERIFY2(std::abs(placed.center().x() - x) <= 40 && std::abs(placed.center().y() - y) <= 40,
                     qPrintable(QStringLiteral("centre %1,%2, expected %3,%4")
                                    .arg(placed.center().x())
                                    .arg(placed.center().y())
                                    .arg(x)
                                    .arg(y)));
        }
    }
}

void FindWindowFollowsTest::controlsStayPutAsTheUserTypes()
{
    FindWindow& window = Open();
    auto* text = f_->Find<QLineEdit>("文字框");
    const QStringList names{"账本框",     "期间框",     "起始日期框", "截止日期框", "成员框",
                            "金额下限框", "金额上限框", "文字框",     "导出按钮"};
    // Pending events run first so that a delayed layout change is counted. Positions are relative
    // to the find window, so moving the window itself makes no difference.
    const auto places = [&] {
        QCoreApplication::processEvents();
        QList<QRect> rects;
        for (const QString& name : names) {
            QWidget* control = f_->Find<QWidget>(name);
            rects << QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
        }
        return rects;
    };
    // The placeholder is drawn whole inside the box.
    const QImage empty = Drawn(text);
    // The bounds start crossed: if no pixel stands out from the background, the measured width is
    // negative and the check below fails.
    int left = empty.width();
    int right = -1;
    const QColor background = BackgroundOf(empty, empty.rect().adjusted(3, 3, -3, -3));
    // Three pixels on each side are skipped so that the box's border is not taken for text.
    for (int x = 3; x < empty.width() - 3; ++x)
        for (int y = 3; y < empty.height() - 3; ++y)
            if (ContrastRatio(QColor(empty.pixel(x, y)), background) > 1.5) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const int advance = text->fontMetrics().horizontalAdvance(text->placeholderText());
    QVERIFY2(right - left + 1 >= advance - 4,
             qPrintable(QStringLiteral("drawn %1 of %2").arg(right - left + 1).arg(advance)));
    // Text reaching the last pixels of the box would mean that its end may be cut off.
    QVERIFY(right < text->width() - 4);

    const QList<QRect> before = places();
    f_->Type("文字框", "饭"); // the clear button appears
    QCOMPARE(places(), before);
    // Clearing the text takes the clear button away again, and this must not shift the layout
    // either.
    text->clear();
    QCOMPARE(places(), before);
}

QTEST_MAIN(FindWindowFollowsTest)
#include "test_find_window_follows.moc"
