/*
 * Holds the table of user actions that the bench can time, and the code that times one of them.
 * MakeActions builds the table from small closures that click buttons by object name; PageActions
 * hands it out and FindPageAction looks an entry up by id. MeasureOnce runs an entry's prelude,
 * act and after in that order, with the pending frames painted after each, and splits the timed
 * part at the message boxes that a MessageBoxWatch answers meanwhile. When a helper step fails or
 * the number of boxes is wrong, the process ends instead of giving figures for something that did
 * not happen.
 */
#include "page_actions.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_session.h"
#include "bills/import_files.h"
#include "painted_frame.h"
#include "screen/list_box.h"
#include "store/ledger_files.h"

namespace {

constexpr int kIncomePage = 1; // its index in the main window's page stack

// The closure keeps the pointer, not the text, so the name must outlive it; the names passed here
// are string literals.
std::function<void(Session&)> Press(const char* button)
{
    return [button](Session& s) { s.Click(button); };
}

// On the income page, browsing (the page's own buttons need it), at the given record.
std::function<void(Session&)> OnIncomePage(const char* positionButton = nullptr)
{
    // The page is entered only when another one is shown, so uses in a row stay on it; the
    // position button, if given, is clicked every time.
    return [positionButton](Session& s) {
        if (s.CurrentPage() != kIncomePage)
            s.Click("按钮1");
        if (positionButton)
            s.Click(positionButton);
    };
}

// On the home page, after an import of one income record (one batch append with its log entry).
void ImportOneRecord(Session& s)
{
    s.Click("按钮17");
    // Makes the second field of each log entry differ within a run: "bench-1", "bench-2" and so
    // on.
    static int imported = 0;
    ++imported;
    const FieldValues record =
        LedgerRecord{12.5, QDate::currentDate(), QStringLiteral("爸爸"), QStringLiteral("工资"), QStringLiteral("导入")}
            .Values();
    const FieldValues entry{QStringLiteral("支付宝"),
                            QStringLiteral("bench-%1").arg(imported),
                            QStringLiteral("2026-01-01 00:00:00"),
                            12.5,
                            QStringLiteral("收入"),
                            FilesOf(LedgerKind::Income).ledgerFile,
                            QDate::currentDate()};
    // The log must exist with its layout before the batch can append to it, so the check comes
    // first and a failure there skips the append.
    if (!EnsureImportFile(ImportLogPath(), ImportLogLayout()) ||
        !s.store.AppendBatch(LedgerPath(LedgerKind::Income), {record}, ImportLogPath(), {entry})) {
        std::fprintf(stderr, "bench: the import's batch append failed\n");
        std::exit(1);
    }
}

// Removes the record the import appended, so the files keep their size.
void RemoveImportedRecord(Session& s)
{
    // The record is found by its position as the last one, so nothing may be appended between the
    // import and this step.
    s.store.Last();
    if (!s.store.Delete() || !s.store.Purge()) {
        std::fprintf(stderr, "bench: the imported record could not be removed\n");
        std::exit(1);
    }
}

// Entering 统计 clears its figures, so that every computation shows anew.
std::function<void(Session&)> OnStatisticsPage() { return Press("按钮3"); }

// Clicks the next of the rows on screen, so that every click changes the selection.
void ClickRow(Session& s)
{
    // Kept between calls, so repeated uses walk down the list and wrap around to the top.
    static int row = 0;
    auto* list = s.Window()->findChild<ListBox*>(QStringLiteral("收入明细超级列表框"));
    // At least 2, so the next row always differs from the one before. When the list ends above the
    // viewport's bottom, rowAt gives -1 and the clicks alternate between rows 1 and 0. When the
    // bottom row is 15, they go 1 to 14 and then 0, leaving out row 15 itself, which may be partly
    // cut off.
    const int onScreen = std::max(2, list->rowAt(list->viewport()->height() - 1));
    row = (row + 1) % onScreen;
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // A click that selects nothing would still give a time, but of a frame without the change.
    if (list->SelectedRow() != row) {
        std::fprintf(stderr, "bench: the click on row %d did not select it\n", row);
        std::exit(1);
    }
}

std::vector<PageAction> MakeActions()
{
    const auto none = [](Session&) {};
    std::vector<PageAction> actions;
    // Adds an action that shows no message box and needs the base directory with 20 categories;
    // without an `after` it gets the empty step, so MeasureOnce can call all three functions
    // unchecked.
    const auto frame = [&](std::string id, std::function<void(Session&)> prelude, std::function<void(Session&)> act,
                           std::function<void(Session&)> after = nullptr) {
        actions.push_back({std::move(id), false, 20, 0, std::move(prelude), std::move(act), after ? after : none});
    };
    PageAction bareSwitch{"bare_page_switch", true, 20, 0, none, Press("换页"), none};
    PageAction bareBox{"bare_message_box", true, 20, 1, none, Press("提示框"), none};
    // Empties the note box before each use, so that every use starts from the same content.
    const auto clearNote = [](Session& s) {
        s.Window()->findChild<QPlainTextEdit*>(QStringLiteral("备注框"))->setPlainText(QString());
    };
    PageAction bareNote{"bare_note_box", true, 20, 0, clearNote, Press("备注"), none};
    actions.push_back(bareSwitch);
    actions.push_back(bareBox);
    actions.push_back(bareNote);
    frame("income_entry", Press("按钮17"), Press("按钮1"));
    // The same click as in the entry before, but with a record appended just beforehand, so the
    // page has a changed ledger to read.
    frame("income_entry_after_import", ImportOneRecord, Press("按钮1"), RemoveImportedRecord);
    frame("expense_entry", Press("按钮17"), Press("按钮2"));
    frame("statistics_entry", Press("按钮17"), Press("按钮3"));
    frame("home_entry", Press("按钮1"), Press("按钮17"));
    frame("settings_entry", Press("按钮17"), Press("按钮15"));
    frame("help_entry", Press("按钮17"), Press("按钮9"));
    frame("about_entry", Press("按钮17"), Press("按钮4"));
    frame("row_select", OnIncomePage(), ClickRow);
    // Each move starts at the end that leaves it room: first and previous from the last record,
    // next and last from the first. With two records or more, the click therefore has a different
    // record to show.
    frame("first_record", OnIncomePage("按钮21"), Press("按钮20"));
    frame("previous_record", OnIncomePage("按钮21"), Press("按钮18"));
    frame("next_record", OnIncomePage("按钮20"), Press("按钮19"));
    frame("last_record", OnIncomePage("按钮20"), Press("按钮21"));
    frame("compute_all_time", OnStatisticsPage(), Press("按钮16"));
    frame("compute_month", OnStatisticsPage(), Press("按钮36"));
    frame("compute_year", OnStatisticsPage(), Press("按钮37"));
    frame("income_pie", OnStatisticsPage(), Press("按钮26"));
    frame("expense_pie", OnStatisticsPage(), Press("按钮27"));
    frame("year_chart", OnStatisticsPage(), Press("按钮38"));
    // 按钮6 leaves the add form again, because the other actions on this page need it browsing.
    frame("add_form", OnIncomePage(), Press("按钮5"), Press("按钮6"));
    // Opening the form and filling in the amount are untimed, so the act's click on the same
    // button measures just the submission.
    const auto addPrelude = [](Session& s) {
        OnIncomePage()(s);
        s.Click("按钮5");
        s.Window()->findChild<QLineEdit*>(QStringLiteral("进帐框"))->setText(QStringLiteral("250"));
    };
    actions.push_back({"add", false, 20, 1, addPrelude, Press("按钮5"), none});
    // Modify and delete ask a question and then tell the result, which makes 2 boxes and 3
    // segments; add only tells its result, which makes 1 box and 2 segments.
    actions.push_back({"modify", false, 20, 2, OnIncomePage("按钮21"), Press("按钮8"), none});
    // Deletes the last record, which the adds before it appended, so the files keep their size.
    actions.push_back({"delete", false, 20, 2, OnIncomePage("按钮21"), Press("按钮7"), none});
    // The same click as settings_entry, but on a base directory whose category lists hold 2000
    // entries instead of 20.
    PageAction manyCategories{"settings_entry_2000", false, 2000, 0, Press("按钮17"), Press("按钮15"), none};
    actions.push_back(manyCategories);
    return actions;
}

} // namespace

// The table is built at the first call and not changed afterwards, so the pointers that
// FindPageAction gives into it stay valid.
const std::vector<PageAction>& PageActions()
{
    static const std::vector<PageAction> actions = MakeActions();
    return actions;
}

// Compares the ids one by one and gives null for an unknown id, which the caller has to check for.
const PageAction* FindPageAction(const std::string& id)
{
    for (const PageAction& action : PageActions())
        if (action.id == id)
            return &action;
    return nullptr;
}

std::vector<double> MeasureOnce(Session& session, const PageAction& action)
{
    // Made at the first call and not earlier, because its constructor installs an event filter on
    // the application object, which has to exist by then.
    static MessageBoxWatch& watch = *new MessageBoxWatch; // lives as long as the application
    action.prelude(session);
    PaintPendingFrames();
    // Cleared after the prelude, so that a box shown while getting to the page counts neither in
    // the check nor in the segments.
    watch.Clear();
    const BenchClock::time_point click = BenchClock::now();
    action.act(session);
    PaintPendingFrames();
    const BenchClock::time_point end = BenchClock::now();
    const auto& boxes = watch.Boxes();
    if (int(boxes.size()) != action.boxes) {
        std::fprintf(stderr, "bench: %s showed %zu message boxes, not %d%s%s\n", action.id.c_str(), boxes.size(),
                     action.boxes,
                     boxes.empty() ? "" : ", the first: ", boxes.empty() ? "" : qPrintable(boxes.front().text));
        std::exit(1);
    }
    std::vector<double> segments;
    // The time between painting a box and answering it belongs to no segment. With boxes painted
    // at 30 and 80 ms, answered at 31 and 82 ms, and the end at 120 ms, the segments are 30, 49
    // and 38.
    BenchClock::time_point from = click;
    for (const MessageBoxWatch::Box& box : boxes) {
        segments.push_back(MillisecondsBetween(from, box.painted));
        from = box.answered;
    }
    segments.push_back(MillisecondsBetween(from, end));
    action.after(session);
    PaintPendingFrames();
    return segments;
}
