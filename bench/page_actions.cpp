#include "page_actions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "bench_session.h"
#include "bills/import_files.h"
#include "charts/pie_names.h"
#include "ledger/ledger_page_names.h"
#include "painted_frame.h"
#include "screen/curve_chart.h"
#include "screen/list_box.h"
#include "screen/pie_chart.h"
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
    ChangeSet set;
    set.File(LedgerPath(LedgerKind::Income)).inserts.push_back({0, record});
    set.File(ImportLogPath()).inserts.push_back({0, entry});
    if (!EnsureImportFile(ImportLogPath(), ImportLogLayout()) || !s.store.Apply(set)) {
        std::fprintf(stderr, "bench: the import's change set failed\n");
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

template <typename T> T* Control(Session& s, const QString& name) { return s.Window()->findChild<T*>(name); }

int ListRows(Session& s, LedgerKind kind)
{
    auto* list = Control<ListBox>(s, LedgerPageNamesOf(kind).detailList);
    return list && list->model() ? list->model()->rowCount() : 0;
}

// The ledger page shows its records: the list with the rows on screen, the current record's
// amount and the 小计.
std::function<bool(Session&)> LedgerShown(LedgerKind kind)
{
    return [kind](Session& s) {
        const LedgerPageNames& names = LedgerPageNamesOf(kind);
        const auto* amount = Control<QLineEdit>(s, names.amountBox);
        const auto* subtotal = Control<QLabel>(s, names.subtotalLabel);
        const auto* list = Control<ListBox>(s, names.detailList);
        if (ListRows(s, kind) == 0 || !list)
            return false;
        const int top = std::max(0, list->rowAt(0));
        const int bottom = list->rowAt(list->viewport()->height() - 1);
        for (int row = top; row <= std::max(top, bottom); ++row)
            if (list->CellText(row, 0).isEmpty() || list->CellText(row, 1).isEmpty())
                return false;
        return amount && !amount->text().isEmpty() && subtotal && !subtotal->text().isEmpty();
    };
}

// A figure of 统计 shows its computed value ("0" is what entering the page shows).
std::function<bool(Session&)> FigureShown(const char* label)
{
    return [label](Session& s) {
        const auto* figure = Control<QLabel>(s, QString::fromUtf8(label));
        return figure && !figure->text().isEmpty() && figure->text() != QStringLiteral("0");
    };
}

// The pie holds a sector per family member with their sums.
std::function<bool(Session&)> PieShown(LedgerKind kind)
{
    return [kind](Session& s) {
        const auto* pie = Control<PieChart>(s, PieNamesOf(kind).pieChart);
        if (!pie || !pie->isVisible() || pie->SectorCount() != 3)
            return false;
        double total = 0;
        for (int i = 0; i < 3; ++i)
            total += pie->SectorValue(i);
        return total > 0;
    };
}

// The year chart holds twelve months of both ledgers.
bool YearChartShown(Session& s)
{
    const auto* chart = Control<CurveChart>(s, QStringLiteral("曲线图控件1"));
    return chart && chart->isVisible() && chart->PointCount(0) == 12 && chart->PointCount(1) == 12;
}

// The income list's rows before the delete an undo takes back.
int& RowsBeforeDelete()
{
    static int rows = 0;
    return rows;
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
    const auto frame = [&](std::string id, std::function<void(Session&)> prelude, std::function<void(Session&)> act,
                           std::function<bool(Session&)> shown = nullptr,
                           std::function<void(Session&)> after = nullptr) {
        actions.push_back(
            {std::move(id), false, 20, 0, std::move(prelude), std::move(act), after ? after : none, std::move(shown)});
    };
    const auto income = LedgerShown(LedgerKind::Income);
    PageAction bareSwitch{"bare_page_switch", true, 20, 0, none, Press("换页"), none, nullptr};
    PageAction bareBox{"bare_message_box", true, 20, 1, none, Press("提示框"), none, nullptr};
    const auto clearNote = [](Session& s) {
        s.Window()->findChild<QPlainTextEdit*>(QStringLiteral("备注框"))->setPlainText(QString());
    };
    PageAction bareNote{"bare_note_box", true, 20, 0, clearNote, Press("备注"), none, nullptr};
    actions.push_back(bareSwitch);
    actions.push_back(bareBox);
    actions.push_back(bareNote);
    frame("income_entry", Press("按钮17"), Press("按钮1"), income);
    // From 首页 as the window shows it at start: no click before it (the home button would wait
    // for the ledgers' background reads itself, untimed).
    frame("income_entry_at_start", none, Press("按钮1"), income);
    frame("income_entry_after_import", ImportOneRecord, Press("按钮1"), income, RemoveImportedRecord);
    frame("expense_entry", Press("按钮17"), Press("按钮2"), LedgerShown(LedgerKind::Expense));
    frame("statistics_entry", Press("按钮17"), Press("按钮3"));
    frame("home_entry", Press("按钮1"), Press("按钮17"));
    frame("settings_entry", Press("按钮17"), Press("按钮15"));
    frame("help_entry", Press("按钮17"), Press("按钮9"));
    frame("about_entry", Press("按钮17"), Press("按钮4"));
    frame("row_select", OnIncomePage(), ClickRow, income);
    frame("first_record", OnIncomePage("按钮21"), Press("按钮20"), income);
    frame("previous_record", OnIncomePage("按钮21"), Press("按钮18"), income);
    frame("next_record", OnIncomePage("按钮20"), Press("按钮19"), income);
    frame("last_record", OnIncomePage("按钮20"), Press("按钮21"), income);
    frame("compute_all_time", OnStatisticsPage(), Press("按钮16"), FigureShown("总收入"));
    frame("compute_month", OnStatisticsPage(), Press("按钮36"), FigureShown("月收入"));
    frame("compute_year", OnStatisticsPage(), Press("按钮37"), FigureShown("年收入"));
    frame("income_pie", OnStatisticsPage(), Press("按钮26"), PieShown(LedgerKind::Income));
    frame("expense_pie", OnStatisticsPage(), Press("按钮27"), PieShown(LedgerKind::Expense));
    frame("year_chart", OnStatisticsPage(), Press("按钮38"), YearChartShown);
    frame("add_form", OnIncomePage(), Press("按钮5"), nullptr, Press("按钮6"));
    const auto addPrelude = [](Session& s) {
        OnIncomePage()(s);
        s.Click("按钮5");
        s.Window()->findChild<QLineEdit*>(QStringLiteral("进帐框"))->setText(QStringLiteral("250"));
    };
    actions.push_back({"add", false, 20, 1, addPrelude, Press("按钮5"), none, income});
    actions.push_back({"modify", false, 20, 2, OnIncomePage("按钮21"), Press("按钮8"), none, income});
    // Deletes the last record, which the adds before it appended, so the files keep their size.
    actions.push_back({"delete", false, 20, 2, OnIncomePage("按钮21"), Press("按钮7"), none, income});
    // 编辑 → 撤销 after the last record was deleted on 收入 (untimed): the record is back in the list.
    const auto deleteLast = [](Session& s) {
        OnIncomePage("按钮21")(s);
        RowsBeforeDelete() = ListRows(s, LedgerKind::Income);
        s.Click("按钮7");
    };
    const auto undo = [](Session& s) { qobject_cast<MainWindow*>(s.Window())->Undo(); };
    frame("undo_delete", deleteLast, undo,
          [income](Session& s) { return income(s) && ListRows(s, LedgerKind::Income) == RowsBeforeDelete(); });
    PageAction manyCategories{"settings_entry_2000", false, 2000, 0, Press("按钮17"), Press("按钮15"), none, nullptr};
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

namespace {

// Until the painted frame holds the action's final content: events are waited for (no sleeping)
// and every frame they ask for is painted on the way.
void WaitUntilShown(Session& session, const PageAction& action)
{
    if (!action.shown)
        return;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(qEnvironmentVariableIntValue("QINGHE_BENCH_TIMEOUT") > 0
                       ? qEnvironmentVariableIntValue("QINGHE_BENCH_TIMEOUT") * 1000
                       : 60000);
    while (!action.shown(session)) {
        if (!deadline.isActive()) {
            std::fprintf(stderr, "bench: %s never showed its final content\n", action.id.c_str());
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        PaintPendingFrames();
    }
}

} // namespace

std::vector<double> MeasureOnce(Session& session, const PageAction& action)
{
    static MessageBoxWatch& watch = *new MessageBoxWatch; // lives as long as the application
    action.prelude(session);
    PaintPendingFrames();
    watch.Clear();
    const BenchClock::time_point click = BenchClock::now();
    action.act(session);
    PaintPendingFrames();
    WaitUntilShown(session, action);
    const BenchClock::time_point end = BenchClock::now();
    const auto& boxes = watch.Boxes();
    if (int(boxes.size()) != action.boxes) {
        std::fprintf(stderr, "bench: %s showed %zu message boxes, not %d%s%s\n", action.id.c_str(), boxes.size(),
                     action.boxes,
                     boxes.empty() ? "" : ", the first: ", boxes.empty() ? "" : qPrintable(boxes.front().text));
        std::exit(1);
    }
    std::vector<double> segments;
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
