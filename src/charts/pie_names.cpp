/*
 * Supplies the pie pages with the page, texts, colours and object names that differ between income
 * and expense, built once and handed out by reference.
 */
#include "charts/pie_names.h"

namespace {

PieNames IncomeNames()
{
    PieNames n;
    n.piePage = Page::IncomePie;
    n.pieChart = QStringLiteral("饼形图控件1");
    n.pieTitle = QStringLiteral("收入情况智能分析（按人分）\r\n");
    // Colours and labels pair up by position: entry 0 of both belongs to the first sector, so they
    // must be reordered together.
    n.pieColours = {0xFF0000, 0x80E000, 0x0000FF};
    n.pieLabels = {QStringLiteral("爸爸总收入："), QStringLiteral("妈妈总收入："), QStringLiteral("乖乖总收入：")};
    n.pieReturnButton = QStringLiteral("按钮34");
    return n;
}

PieNames ExpenseNames()
{
    PieNames n;
    n.piePage = Page::ExpensePie;
    n.pieChart = QStringLiteral("饼形图控件2");
    n.pieTitle = QStringLiteral("支出情况智能分析（按人分）\r\n");
    n.pieColours = {0xFF0000, 0x00FF00, 0x0088FF};
    n.pieLabels = {QStringLiteral("爸爸总支出："), QStringLiteral("妈妈总支出："), QStringLiteral("乖乖总支出：")};
    n.pieReturnButton = QStringLiteral("按钮35");
    return n;
}

} // namespace

const PieNames& PieNamesOf(LedgerKind kind)
{
    static const PieNames income = IncomeNames();
    static const PieNames expense = ExpenseNames();
    return kind == LedgerKind::Income ? income : expense;
}
