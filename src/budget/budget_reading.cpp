/*
 * Sums ledger expenses by month and category and combines them with the budget book into table
 * rows or threshold warnings. The public readers share one store: each sets a guard first, then
 * opens the budget, category and ledger files in turn, and the guard brings the caller's file
 * back. The book is loaded before the ledger is summed because it decides how many earlier months
 * are needed. Warnings compare two spending maps that differ only in the current month.
 */
#include "budget/budget_reading.h"

#include <cmath>

#include "budget/budget_file.h"
#include "store/record_store.h"

namespace {

// Opens the files it is asked for, then opens what was open before.
class KeepOpenFile final {
public:
    // Must be constructed before the first file is opened in a function, since it remembers what
    // is open at that moment.
    explicit KeepOpenFile(RecordStore& store) : store_(store), path_(store.OpenPath()), record_(store.RecordNumber()) {}
    ~KeepOpenFile()
    {
        if (store_.OpenPath() == path_)
            return;
        store_.CloseAll();
        if (!path_.isEmpty() && store_.Open(path_))
            store_.GoTo(record_);
    }
    KeepOpenFile(const KeepOpenFile&) = delete;
    KeepOpenFile& operator=(const KeepOpenFile&) = delete;

private:
    RecordStore& store_;
    QString path_;
    qint64 record_ = 0;
};

// Distinct, non-empty names in the order of the file; the list is empty when the category file
// cannot be opened.
QStringList ReadExpenseCategories(RecordStore& store)
{
    QStringList categories;
    if (!OpenAlone(store, CategoryPath(LedgerKind::Expense)))
        return categories;
    const QString field = FilesOf(LedgerKind::Expense).categoryField;
    store.Scan([&](const RecordView& record) {
        const QString text = record.Text(field);
        if (!text.isEmpty() && !categories.contains(text))
            categories << text;
    });
    return categories;
}

RecordTable ExpenseTable(RecordStore& store)
{
    // A ledger that is already open is used as it stands, without closing and loading it again.
    if (store.OpenPath() != LedgerPath(LedgerKind::Expense) && !OpenAlone(store, LedgerPath(LedgerKind::Expense)))
        return {};
    return store.Table();
}

} // namespace

SpendingByMonth ReadSpending(const RecordTable& expenses, BudgetMonth from, BudgetMonth to)
{
    SpendingByMonth spending;
    const RecordImage* image = expenses.Image();
    // A reversed range has to stop here: the month count below is converted to size_t, and a
    // negative one would ask for an enormous vector.
    if (!image || to < from)
        return spending;
    const LedgerFileNames& names = FilesOf(LedgerKind::Expense);
    const int amountColumn = expenses.ColumnOf(names.amountField);
    const int dateColumn = expenses.ColumnOf(names.dateField);
    const int categoryColumn = expenses.ColumnOf(names.categoryOfRecordField);
    if (amountColumn < 0 || dateColumn < 0 || categoryColumn < 0)
        return spending;
    const bool categoriesHeld = image->Holds(categoryColumn);
    const QStringList& texts = image->Texts(categoryColumn);
    // Months as yyyymm, the form the packed dates give with one division.
    const qint32 first = from.Year() * 100 + from.Month();
    const qint32 last = to.Year() * 100 + to.Month();
    const auto slotOf = [from](qint32 yyyymm) {
        // Goes through month keys because yyyymm has gaps between years. From 2025-11, the month
        // 202603 gives 24314 - 24310 = slot 4, where plain subtraction would give 92.
        return size_t(BudgetMonth::Of(yyyymm / 100, yyyymm % 100).key - from.key);
    };
    // Per month (from `from` on) and category number: the sums, filled as records come.
    std::vector<std::vector<MoneySum>> byId(size_t(to.key - from.key + 1));
    std::map<qint32, MonthSpending> byText; // for a category column not held in memory
    for (int run = 0; run < image->RunCount(); ++run) {
        const std::span<const qint32> dates = image->Dates(run, dateColumn);
        const std::span<const double> amounts = image->Numbers(run, amountColumn);
        const std::span<const quint32> ids =
            categoriesHeld ? image->TextIds(run, categoryColumn) : std::span<const quint32>();
        for (size_t i = 0; i < dates.size(); ++i) {
            const qint32 month = dates[i] / 100;
            if (dates[i] == RecordImage::kNoDate || month < first || month > last)
                continue;
            // A missing amount counts as 0, which keeps NaN out of the sums while the record's
            // category still appears.
            const double amount = std::isnan(amounts[i]) ? 0.0 : amounts[i];
            if (categoriesHeld) {
                std::vector<MoneySum>& sums = byId[slotOf(month)];
                // Records without a category text share the slot just past the last text: with 5
                // texts the ids are 0 to 4 and these go to slot 5, which is read back below as the
                // empty category.
                const size_t slot = ids[i] == RecordImage::kNoTextId ? size_t(texts.size()) : size_t(ids[i]);
                if (sums.size() <= slot)
                    sums.resize(slot + 1);
                sums[slot].Add(amount);
            } else {
                const qint64 index = image->RunStart(run) + qint64(i);
                byText[month].Add(AsText(expenses.Value(index, categoryColumn)), amount);
            }
        }
    }
    for (size_t m = 0; m < byId.size(); ++m) {
        const std::vector<MoneySum>& sums = byId[m];
        // A month in which no record fell gets no entry in the result.
        if (sums.empty())
            continue;
        MonthSpending& out = spending[BudgetMonth{from.key + int(m)}];
        for (size_t slot = 0; slot < sums.size(); ++slot) {
            const QString category = slot < size_t(texts.size()) ? texts[qsizetype(slot)] : QString();
            // Added rather than assigned, as two slots can lead to the same name, such as an empty
            // text in the list and the slot for no text.
            out.byCategory[category].Add(sums[slot]);
            out.total.Add(sums[slot]);
        }
    }
    for (auto& [month, sums] : byText)
        spending[BudgetMonth::Of(month / 100, month % 100)] = std::move(sums);
    return spending;
}

BudgetFigures ReadBudgetFigures(RecordStore& store, BudgetMonth month)
{
    KeepOpenFile keep(store);
    BudgetFigures figures;
    figures.book = LoadBudgets(store);
    figures.categories = ReadExpenseCategories(store);
    const SpendingByMonth spending = ReadSpending(ExpenseTable(store), FirstMonthNeeded(figures.book, month), month);
    figures.rows = BudgetTable(figures.book, figures.categories, month, spending);
    return figures;
}

SpendingByMonth ThisMonthSpending(RecordStore& store, const QDate& today)
{
    KeepOpenFile keep(store);
    const BudgetMonth month = BudgetMonth::Of(today);
    return ReadSpending(ExpenseTable(store), month, month);
}

BudgetWarning CrossingsSince(RecordStore& store, const QDate& today, const SpendingByMonth& before)
{
    KeepOpenFile keep(store);
    const BudgetBook book = LoadBudgets(store);
    if (book.isEmpty())
        return {};
    const BudgetMonth month = BudgetMonth::Of(today);
    const SpendingByMonth after = ReadSpending(ExpenseTable(store), FirstMonthNeeded(book, month), month);
    // Earlier months are taken from the current ledger on both sides, so only this month can cause
    // a crossing. A month absent from the earlier snapshot counts as no spending.
    SpendingByMonth was = after;
    was[month] = before.count(month) ? before.at(month) : MonthSpending();
    return BudgetCrossings(book, ReadExpenseCategories(store), month, was, after);
}

BudgetWarning CrossingsOfChange(RecordStore& store, const QDate& today, const std::vector<LedgerChange>& undo)
{
    KeepOpenFile keep(store);
    const BudgetBook book = LoadBudgets(store);
    if (book.isEmpty())
        return {};
    const BudgetMonth month = BudgetMonth::Of(today);
    const SpendingByMonth after = ReadSpending(ExpenseTable(store), FirstMonthNeeded(book, month), month);
    SpendingByMonth before = after;
    for (const LedgerChange& change : undo) {
        if (BudgetMonth::Of(change.record.date) != month)
            continue;
        // The ledger already contains the changes, so each is reversed to get the state before. If
        // the month now stands at 120 and an expense of 30 was added with a positive sign, it is
        // removed and 90 is compared with 120.
        if (change.sign > 0)
            before[month].Remove(change.record.category, change.record.amount);
        else
            before[month].Add(change.record.category, change.record.amount);
    }
    return BudgetCrossings(book, ReadExpenseCategories(store), month, before, after);
}
