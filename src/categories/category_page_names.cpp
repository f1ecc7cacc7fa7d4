/*
 * Supplies the settings page with the object names, titles and question endings that differ
 * between its income and expense halves.
 */
#include "categories/category_page_names.h"

namespace {

CategoryPageNames IncomeNames()
{
    CategoryPageNames n;
    n.settingsGroup = QStringLiteral("分组框4");
    n.settingsGroupTitle = QStringLiteral("收入项设置");
    n.settingsEdit = QStringLiteral("编辑框2");
    n.settingsList = QStringLiteral("收入内容列表框");
    n.settingsAddButton = QStringLiteral("按钮28");
    n.settingsModifyButton = QStringLiteral("按钮29");
    n.settingsDeleteButton = QStringLiteral("按钮30");
    n.addQuestionEnding = QStringLiteral(" >加入到收入项中？");
    return n;
}

CategoryPageNames ExpenseNames()
{
    CategoryPageNames n;
    n.settingsGroup = QStringLiteral("分组框5");
    n.settingsGroupTitle = QStringLiteral("支出项设置");
    n.settingsEdit = QStringLiteral("编辑框3");
    n.settingsList = QStringLiteral("支出内容列表框");
    n.settingsAddButton = QStringLiteral("按钮33");
    n.settingsModifyButton = QStringLiteral("按钮32");
    n.settingsDeleteButton = QStringLiteral("按钮31");
    n.addQuestionEnding = QStringLiteral(" >加入到支出项中？");
    return n;
}

} // namespace

const CategoryPageNames& CategoryPageNamesOf(LedgerKind kind)
{
    // Each set is built on the first call and lives until the program ends, so callers may hold
    // the returned reference. Any kind other than Income gets the expense set.
    static const CategoryPageNames income = IncomeNames();
    static const CategoryPageNames expense = ExpenseNames();
    return kind == LedgerKind::Income ? income : expense;
}
