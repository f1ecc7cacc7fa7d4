/*
 * Supplies the two fixed tables of control names, captions, sizes, colours and messages that let
 * one page class serve both ledgers. Each table is filled by its own function, and a lookup by
 * ledger kind hands out a reference to it. Several entries are positional lists, so their order
 * carries meaning and has to agree between the two functions.
 */
#include "ledger/ledger_page_names.h"

namespace {

// Every field of the struct is set here and again in ExpenseNames. A field added to the struct but
// set in only one of them keeps its default, such as an empty name or 0, on the other page.
LedgerPageNames IncomeNames()
{
    LedgerPageNames n;
    n.page = Page::Income;
    n.pageButton = QStringLiteral("按钮1");
    n.amountBox = QStringLiteral("进帐框");
    n.dateBox = QStringLiteral("进帐时间");
    n.personBox = QStringLiteral("进帐人");
    n.categoryBox = QStringLiteral("进帐项");
    n.noteBox = QStringLiteral("进帐备注框");
    n.detailList = QStringLiteral("收入明细超级列表框");
    // Titles stand in the column order that LedgerRows::Cell answers: amount, date, person,
    // category, note.
    n.columnTitles = {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"),
                      QStringLiteral("进帐项"), QStringLiteral("备注")};
    n.subtotalLabel = QStringLiteral("进帐小计");
    // Same order as captionTexts: the five entry fields, then subtotal and detail list. The
    // numbers in the names do not follow it, so sorting them would put captions on the wrong
    // labels.
    n.captionLabels = {QStringLiteral("透明标签4"), QStringLiteral("透明标签5"), QStringLiteral("透明标签8"),
                       QStringLiteral("透明标签6"), QStringLiteral("透明标签7"), QStringLiteral("透明标签9"),
                       QStringLiteral("透明标签11")};
    n.captionTexts = {QStringLiteral("本次进帐："), QStringLiteral("进帐时间："), QStringLiteral("进帐人："),
                      QStringLiteral("进帐项："),   QStringLiteral("备　注："),   QStringLiteral("小计（单位 元）："),
                      QStringLiteral("收入明细：")};
    n.subtotalCaptionWidth = 109;
    n.coverLabel = QStringLiteral("透明标签30");
    n.coverSize = QSize(97, 56);
    n.frame = QStringLiteral("外形框2");
    // Position decides the role: 按钮20 goes first, 按钮18 previous, 按钮19 next and 按钮21 last.
    n.navigationButtons = {QStringLiteral("按钮20"), QStringLiteral("按钮18"), QStringLiteral("按钮19"),
                           QStringLiteral("按钮21")};
    n.addButton = QStringLiteral("按钮5");
    n.modifyButton = QStringLiteral("按钮8");
    n.deleteButton = QStringLiteral("按钮7");
    n.cancelButton = QStringLiteral("按钮6");
    n.captionColour = 0xFF0000;
    n.personAndCategoryTakeTab = true;
    n.emptyAmountMessage = QStringLiteral("必须输入进帐的金额！");
    n.deleteQuestionLabels = {QStringLiteral("本次进帐:"), QStringLiteral("进帐时间："), QStringLiteral("进帐人："),
                              QStringLiteral("进帐项:")};
    return n;
}

LedgerPageNames ExpenseNames()
{
    LedgerPageNames n;
    n.page = Page::Expense;
    n.pageButton = QStringLiteral("按钮2");
    n.amountBox = QStringLiteral("支出框");
    n.dateBox = QStringLiteral("支出时间");
    n.personBox = QStringLiteral("支出人");
    n.categoryBox = QStringLiteral("支出项");
    n.noteBox = QStringLiteral("支出备注框");
    n.detailList = QStringLiteral("支出明细超级列表框");
    n.columnTitles = {QStringLiteral("本次支出"), QStringLiteral("支出时间"), QStringLiteral("支出人"),
                      QStringLiteral("支出项"), QStringLiteral("备注")};
    n.subtotalLabel = QStringLiteral("支出小计");
    n.captionLabels = {QStringLiteral("透明标签12"), QStringLiteral("透明标签13"), QStringLiteral("透明标签14"),
                       QStringLiteral("透明标签15"), QStringLiteral("透明标签16"), QStringLiteral("透明标签18"),
                       QStringLiteral("透明标签17")};
    n.captionTexts = {QStringLiteral("本次支出："), QStringLiteral("支出时间："), QStringLiteral("支出人："),
                      QStringLiteral("支出项："),   QStringLiteral("备　注："),   QStringLiteral("小计（单位 元）："),
                      QStringLiteral("支出明细：")};
    n.subtotalCaptionWidth = 101;
    n.coverLabel = QStringLiteral("透明标签31");
    n.coverSize = QSize(95, 48);
    n.frame = QStringLiteral("外形框3");
    n.navigationButtons = {QStringLiteral("按钮25"), QStringLiteral("按钮24"), QStringLiteral("按钮23"),
                           QStringLiteral("按钮22")};
    n.addButton = QStringLiteral("按钮11");
    n.modifyButton = QStringLiteral("按钮12");
    n.deleteButton = QStringLiteral("按钮13");
    n.cancelButton = QStringLiteral("按钮14");
    // Pure blue as 0xRRGGBB, where the income page has pure red, 0xFF0000.
    n.captionColour = 0x0000FF;
    n.personAndCategoryTakeTab = false;
    n.emptyAmountMessage = QStringLiteral("必须输入支出的金额！");
    n.deleteQuestionLabels = {QStringLiteral("本次支出:"), QStringLiteral("支出时间："), QStringLiteral("支出人："),
                              QStringLiteral("支出项:")};
    return n;
}

} // namespace

const LedgerPageNames& LedgerPageNamesOf(LedgerKind kind)
{
    // Built once, on the first call, and kept until the program ends, so a page may hold the
    // returned reference for its whole life.
    static const LedgerPageNames income = IncomeNames();
    static const LedgerPageNames expense = ExpenseNames();
    return kind == LedgerKind::Income ? income : expense;
}
