/*
 * Keeps monthly budgets and rollover switches as records keyed by category and month, where an
 * empty month marks the switch. Each operation borrows the caller's store through a scoped guard
 * that closes its files, opens the budget file and puts the former file and record back on
 * leaving. Single settings go through one replace-or-append step decided under the file lock,
 * while copying a month first loads the whole book and then inserts its records as one change.
 */
#include "budget/budget_file.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

#include "base/base_paths.h"
#include "store/data_file_list.h"
#include "store/record_store.h"

namespace {

const DataFile& BudgetFile() { return DataFiles()[DataFileIndex(DataFileUse::Budgets)]; }

const QString kCategory = QStringLiteral("类别");
const QString kMonth = QStringLiteral("月份");
const QString kAmount = QStringLiteral("金额");
const QString kRollover = QStringLiteral("结转");

// Opens the budget file alone for the duration of the object, then opens what was open before.
class BudgetFileOpen final {
public:
    // The path and record number are taken in the initializer list because CloseAll in the body
    // would lose them. A missing file is not created here, so plain reads leave the disk as it
    // was.
    explicit BudgetFileOpen(RecordStore& store)
        : store_(store), previousPath_(store.OpenPath()), previousRecord_(store.RecordNumber())
    {
        store_.CloseAll();
        open_ = QFileInfo::exists(BudgetPath()) && store_.Open(BudgetPath(), BudgetLayout());
    }
    ~BudgetFileOpen()
    {
        // The record is restored only if the former file opens again; when nothing was open
        // before, the store is left with nothing open.
        store_.CloseAll();
        if (!previousPath_.isEmpty() && store_.Open(previousPath_))
            store_.GoTo(previousRecord_);
    }
    BudgetFileOpen(const BudgetFileOpen&) = delete;
    BudgetFileOpen& operator=(const BudgetFileOpen&) = delete;

    bool IsOpen() const { return open_; }
    // Creates the file when missing and opens it.
    bool OpenForChange()
    {
        if (open_)
            return true;
        // A file made meanwhile by another program is as good as one made here.
        if (!QFileInfo::exists(BudgetPath()) && !RecordStore::Create(BudgetPath(), BudgetLayout()) &&
            !QFileInfo::exists(BudgetPath()))
            return false;
        open_ = bool(store_.Open(BudgetPath(), BudgetLayout()));
        return open_;
    }

private:
    RecordStore& store_;
    QString previousPath_;
    qint64 previousRecord_ = 0;
    bool open_ = false;
};

// The record numbers of the category's records for the month (no month: its switch).
std::vector<qint64> RecordsOf(RecordStore& store, const QString& category, const QString& month)
{
    // Numbers count from 1, as the counter is raised before the comparison: a match in the first
    // record visited gives 1, the form GoTo is called with below.
    std::vector<qint64> numbers;
    qint64 number = 0;
    store.Scan([&](const RecordView& record) {
        ++number;
        if (record.Text(kCategory) == category && record.Text(kMonth) == month)
            numbers.push_back(number);
    });
    return numbers;
}

FailureReason WriteFailure() { return {QStringLiteral("无法写入预算文件 %1，什么也没有改。").arg(BudgetPath())}; }

// The same, with the reason the change was refused (another program's change, the family server's refusal).
FailureReason WriteFailure(const QString& why)
{
    return {QStringLiteral("无法写入预算文件 %1：%2").arg(BudgetPath(), why)};
}

// Every field of the table's record at index.
FieldValues ValuesAt(const RecordTable& table, qint64 index)
{
    FieldValues values;
    for (int column = 0; column < table.FileLayout().size(); ++column)
        values << table.Value(index, column);
    return values;
}

// Writes the values over the category's record for the month, or appends them; earlier
// records of the same key are removed in the same change, so that one remains. Decided under
// the file's lock: a budget another window or computer set meanwhile is written over, as a
// later setting here would.
Outcome<> Put(RecordStore& store, const QString& category, const QString& month, const FieldValues& values)
{
    const QString path = store.OpenPath();
    // Runs inside Apply on the locked table, so the matching records are looked up in that table
    // and not in what was read when the file was opened.
    const auto decide = [&](const RecordStore::LockedTables& locked) -> Outcome<ChangeSet> {
        const RecordTable& table = locked.at(path);
        const int categoryColumn = table.ColumnOf(kCategory);
        const int monthColumn = table.ColumnOf(kMonth);
        std::vector<qint64> indexes;
        for (qint64 index = 0; index < table.Count(); ++index)
            if (AsText(table.Value(index, categoryColumn)) == category &&
                AsText(table.Value(index, monthColumn)) == month)
                indexes.push_back(index);
        ChangeSet set;
        FileChanges& changes = set.File(path);
        if (indexes.empty())
            changes.inserts.push_back({0, values});
        // Matches are in file order and the last one is overwritten, the same one LoadBudgets lets
        // count. With matches at 2, 5 and 9, records 2 and 5 are removed and 9 takes the new
        // values.
        for (size_t i = 0; i < indexes.size(); ++i) {
            const qint64 rowId = table.Image()->RowId(indexes[i]);
            if (i + 1 == indexes.size())
                changes.overwrites.push_back({rowId, ValuesAt(table, indexes[i]), values});
            else
                changes.removals.push_back({rowId, ValuesAt(table, indexes[i])});
        }
        return set;
    };
    if (const Outcome<ChangeSet> applied = store.Apply({path}, decide); !applied)
        return WriteFailure(applied.Reason());
    return {};
}

} // namespace

QString BudgetPath() { return DataPath(BudgetFile().name); }

Layout BudgetLayout() { return BudgetFile().layout; }

BudgetBook LoadBudgets(RecordStore& store)
{
    BudgetBook book;
    BudgetFileOpen file(store);
    if (!file.IsOpen())
        return book;
    store.Scan([&](const RecordView& record) {
        const QString category = record.Text(kCategory);
        const QString monthText = record.Text(kMonth);
        if (monthText.isEmpty()) {
            // Later records assign over earlier ones, here and for the amounts below, which is how
            // the last of several repeated records comes to count.
            book[category].rollover = record.Number(kRollover) != 0.0;
            return;
        }
        const BudgetMonth month = BudgetMonth::Parse(monthText);
        const FieldValue amount = record.Read(kAmount);
        // A record with an unreadable month, or an amount that is no finite number, is passed over
        // before the book is touched, so it neither adds its category nor replaces an earlier good
        // amount.
        if (!month.IsValid() || !std::holds_alternative<double>(amount) || !std::isfinite(std::get<double>(amount)))
            return;
        book[category].own[month] = std::get<double>(amount);
    });
    return book;
}

Outcome<> SetBudget(RecordStore& store, const QString& category, BudgetMonth month, double amount)
{
    BudgetFileOpen file(store);
    if (!file.OpenForChange())
        return WriteFailure();
    // The trailing 0.0 fills the rollover field, which LoadBudgets ignores on records that have a
    // month.
    return Put(store, category, month.Text(), {category, month.Text(), amount, 0.0});
}

Outcome<> UnsetBudget(RecordStore& store, const QString& category, BudgetMonth month)
{
    BudgetFileOpen file(store);
    // With no budget file open there is nothing to unset: that counts as success, and the file is
    // not created for it.
    if (!file.IsOpen())
        return {};
    const std::vector<qint64> numbers = RecordsOf(store, category, month.Text());
    if (numbers.empty())
        return {};
    // Every record of the key has to go: if an older duplicate stayed, LoadBudgets would bring its
    // amount back. The numbers were collected before the loop, so Purge waits until the last of
    // them has been used.
    for (const qint64 number : numbers) {
        store.GoTo(number);
        store.Delete();
    }
    if (const Outcome<ChangeSet> purged = store.Purge(); !purged)
        return WriteFailure(purged.Reason());
    return {};
}

Outcome<> SetRollover(RecordStore& store, const QString& category, bool on)
{
    BudgetFileOpen file(store);
    if (!file.OpenForChange())
        return WriteFailure();
    // Switching off also writes a record, holding 0, rather than removing the one there. The
    // amount stays empty because a switch record has none.
    return Put(store, category, QString(), {category, QString(), FieldValue(), on ? 1.0 : 0.0});
}

Outcome<> CopyLastMonth(RecordStore& store, BudgetMonth month)
{
    // LoadBudgets has its own guard, which is finished before the one further down opens the file
    // for writing.
    const BudgetBook book = LoadBudgets(store);
    std::vector<std::pair<QString, double>> last;
    for (auto it = book.cbegin(); it != book.cend(); ++it) {
        // One category with its own budget in the target month is enough to refuse the whole copy,
        // so existing amounts are not mixed with copied ones.
        if (it->own.count(month)) {
            return FailureReason{QStringLiteral("%1 已有预算，没有沿用上月预算。").arg(month.Text())};
        }
        // Previous is plain subtraction on the month key, so it crosses years: 2026-01 has key
        // 24312, and 24311 is 2025-12.
        const auto previous = it->own.find(month.Previous());
        if (previous != it->own.end())
            last.emplace_back(it.key(), previous->second);
    }
    if (last.empty()) {
        return FailureReason{QStringLiteral("%1 没有预算可以沿用。").arg(month.Previous().Text())};
    }
    // Sorting by category makes the order of the new records independent of the order the book is
    // iterated in.
    std::sort(last.begin(), last.end());
    std::vector<FieldValues> records;
    for (const auto& [category, amount] : last)
        records.push_back({category, month.Text(), amount, 0.0});
    BudgetFileOpen file(store);
    if (!file.OpenForChange())
        return WriteFailure();
    // One transaction: the month gets all of last month's budgets or none.
    const QString path = BudgetPath();
    ChangeSet set;
    for (const FieldValues& values : records)
        set.File(path).inserts.push_back({0, values});
    if (const Outcome<ChangeSet> applied = store.Apply(set); !applied)
        return WriteFailure(applied.Reason());
    return {};
}

std::optional<double> BudgetAmount(const QString& text)
{
    // Takes "0", "1200" and "12.50"; refuses "-5", ".5", "3.", "1,200" and anything with more than
    // 12 digits before the point.
    static const QRegularExpression form(QStringLiteral("^\\d{1,12}(\\.\\d{1,2})?$"));
    if (!form.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return text.trimmed().toDouble();
}
