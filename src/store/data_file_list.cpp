/*
 * Holds the one table of record files, with each file's name, field layout, use and description.
 * DataFiles builds it on first use from the layout functions here and from the ledger names and
 * layouts kept elsewhere, and DataFileIndex searches it. The folder watch in ChangeNotices also
 * takes its names from this table, so a file added here is watched as well.
 */
#include "store/data_file_list.h"

#include "base/base_paths.h"

namespace {

Layout ImportRulesFields()
{
    return {{QStringLiteral("规则"), FieldType::Text},
            {QStringLiteral("名称"), FieldType::Text},
            {QStringLiteral("收支"), FieldType::Text},
            {QStringLiteral("取值"), FieldType::Text}};
}

// The order of the fields matters: FitsLayout expects one value per field, so code that builds
// records for this file must list its values in the same order.
Layout ImportLogFields()
{
    return {{QStringLiteral("来源"), FieldType::Text},     {QStringLiteral("订单号"), FieldType::Text},
            {QStringLiteral("交易时间"), FieldType::Text}, {QStringLiteral("金额"), FieldType::Number},
            {QStringLiteral("收支"), FieldType::Text},     {QStringLiteral("账本"), FieldType::Text},
            {QStringLiteral("导入日期"), FieldType::Date}};
}

Layout BudgetFields()
{
    return {{QStringLiteral("类别"), FieldType::Text},
            {QStringLiteral("月份"), FieldType::Text},
            {QStringLiteral("金额"), FieldType::Number},
            {QStringLiteral("结转"), FieldType::Number}};
}

// Rules and their log share this one layout, so each record has all fourteen fields, whichever of
// the two it is.
Layout RecurringFields()
{
    return {{QStringLiteral("种类"), FieldType::Text},     {QStringLiteral("编号"), FieldType::Number},
            {QStringLiteral("账本"), FieldType::Text},     {QStringLiteral("金额"), FieldType::Number},
            {QStringLiteral("人"), FieldType::Text},       {QStringLiteral("类别"), FieldType::Text},
            {QStringLiteral("备注"), FieldType::Text},     {QStringLiteral("周期"), FieldType::Text},
            {QStringLiteral("间隔"), FieldType::Number},   {QStringLiteral("起始日期"), FieldType::Date},
            {QStringLiteral("结束日期"), FieldType::Date}, {QStringLiteral("次数"), FieldType::Number},
            {QStringLiteral("记账日期"), FieldType::Date}, {QStringLiteral("处理日期"), FieldType::Date}};
}

// The deadline and the two times are Text, not Date: a Date field holds a QDate, which has no time
// of day. AsDate on them gives an invalid date.
Layout PhoneFields()
{
    return {{QStringLiteral("名称"), FieldType::Text},     {QStringLiteral("成员"), FieldType::Text},
            {QStringLiteral("配对码"), FieldType::Text},   {QStringLiteral("配对期限"), FieldType::Text},
            {QStringLiteral("令牌"), FieldType::Text},     {QStringLiteral("配对时间"), FieldType::Text},
            {QStringLiteral("最后使用"), FieldType::Text}, {QStringLiteral("吊销"), FieldType::Number}};
}

Layout PhoneEntryFields()
{
    return {{QStringLiteral("编号"), FieldType::Text},
            {QStringLiteral("手机"), FieldType::Text},
            {QStringLiteral("账本"), FieldType::Text},
            {QStringLiteral("记账时间"), FieldType::Text}};
}

std::vector<DataFile> ListDataFiles()
{
    using enum LedgerKind;
    // Each row follows the member order of DataFile: name, layout, use, kind, required,
    // description. Income in the rows after the category lists is only a filler, which
    // DataFileIndex ignores. The rows marked false are the files that a base directory or backup
    // may lack.
    return {
        {FilesOf(Income).ledgerFile, LedgerLayout(Income), DataFileUse::Ledger, Income, true,
         QStringLiteral("收入账本")},
        {FilesOf(Expense).ledgerFile, LedgerLayout(Expense), DataFileUse::Ledger, Expense, true,
         QStringLiteral("支出账本")},
        {FilesOf(Income).categoryFile, CategoryLayout(Income), DataFileUse::Categories, Income, true,
         QStringLiteral("收入项目")},
        {FilesOf(Expense).categoryFile, CategoryLayout(Expense), DataFileUse::Categories, Expense, true,
         QStringLiteral("支出项目")},
        {QStringLiteral("账单导入规则.edb"), ImportRulesFields(), DataFileUse::ImportRules, Income, false,
         QStringLiteral("导入账单时记住的分类和成员")},
        {QStringLiteral("账单导入记录.edb"), ImportLogFields(), DataFileUse::ImportLog, Income, false,
         QStringLiteral("导入过的每一笔账单交易")},
        {QStringLiteral("预算.edb"), BudgetFields(), DataFileUse::Budgets, Income, false, QStringLiteral("每月的预算")},
        {QStringLiteral("周期记账.edb"), RecurringFields(), DataFileUse::Recurring, Income, false,
         QStringLiteral("周期记账的规则和记录")},
        {QStringLiteral("手机.edb"), PhoneFields(), DataFileUse::Phones, Income, false, QStringLiteral("配对的手机")},
        {QStringLiteral("手机记账.edb"), PhoneEntryFields(), DataFileUse::PhoneEntries, Income, false,
         QStringLiteral("手机记的每一笔的编号")},
    };
}

} // namespace

const std::vector<DataFile>& DataFiles()
{
    // A local static is built once, even when threads race to the first call, and lasts until the
    // program ends, so callers may keep the reference.
    static const std::vector<DataFile> files = ListDataFiles();
    return files;
}

size_t DataFileIndex(DataFileUse use, LedgerKind kind)
{
    const std::vector<DataFile>& files = DataFiles();
    // The kind counts only where two files share a use. Categories with Expense gives 3, while
    // Budgets gives 6 whichever kind is passed.
    const bool kinded = use == DataFileUse::Ledger || use == DataFileUse::Categories;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].use == use && (!kinded || files[i].kind == kind))
            return i;
    // One past the last position means not found, so it must not be used as an index.
    return files.size();
}

// fromUtf16 gets no length here, so kDataFolder has to end in a zero character.
QString DataFolderOf(const QString& base) { return base + u'/' + QString::fromUtf16(kDataFolder); }

// Backups lie beside the data folder, not inside it.
QString BackupFolderOf(const QString& base) { return base + QStringLiteral("/backup"); }

// DataPath takes the file name first and the base second, the reverse of this function's order.
QString DataFilePath(const QString& base, const DataFile& file) { return DataPath(file.name, base); }
