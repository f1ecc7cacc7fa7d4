/*
 * Keeps recurring entries in one data file that holds both the rules and a log of handled dates,
 * told apart by each record's kind. Reading sorts the records into a book of usable rules, refused
 * rules and log entries, and the book derives due dates by leaving out what was logged. Adding a
 * rule and handling occurrences decide from tables locked by the store, while changing and
 * removing a rule open the file and overwrite its record by number. The functions that open the
 * shared store themselves leave it closed.
 */
#include "recurring/recurring_file.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "base/base_paths.h"
#include "recurring/rule_check.h"
#include "store/data_file_list.h"
#include "store/record_store.h"

namespace {

const DataFile& RecurringFile() { return DataFiles()[DataFileIndex(DataFileUse::Recurring)]; }

const QString kKind = QStringLiteral("种类");
const QString kId = QStringLiteral("编号");
const QString kLedger = QStringLiteral("账本");
const QString kAmount = QStringLiteral("金额");
const QString kPerson = QStringLiteral("人");
const QString kCategory = QStringLiteral("类别");
const QString kNote = QStringLiteral("备注");
const QString kEvery = QStringLiteral("周期");
const QString kInterval = QStringLiteral("间隔");
const QString kFirst = QStringLiteral("起始日期");
const QString kUntil = QStringLiteral("结束日期");
const QString kCount = QStringLiteral("次数");
const QString kDate = QStringLiteral("记账日期");
const QString kHandled = QStringLiteral("处理日期");

const QString kRuleKind = QStringLiteral("规则");
const QString kAppendedKind = QStringLiteral("已记账");
const QString kSkippedKind = QStringLiteral("已跳过");
const QString kRemovedKind = QStringLiteral("已删除");

// An open end is stored as an empty value, not as an invalid date.
FieldValue DateOrNone(const QDate& date) { return date.isValid() ? FieldValue(date) : FieldValue(); }

// Values are matched to fields by position, so this order must stay that of the file's layout. The
// last two, the booking date and the handling date, stay empty for a rule.
FieldValues RuleValues(const RecurringRule& rule)
{
    return {kRuleKind,
            double(rule.id),
            KindName(rule.ledger),
            rule.amount,
            rule.person,
            rule.category,
            rule.note,
            RepeatName(rule.every),
            double(rule.interval),
            rule.first,
            DateOrNone(rule.until),
            double(rule.count),
            FieldValue(),
            FieldValue()};
}

// A log record is a full copy of the rule as it stood in the occurrence, including its id at
// position 1. Only the kind (0), the occurrence's date (12) and the handling date (13) are
// replaced; a field inserted into RuleValues before them would shift these indexes.
FieldValues LogValues(const Occurrence& occurrence, OccurrenceFate fate, const QDate& today)
{
    FieldValues values = RuleValues(occurrence.rule);
    values[0] = fate == OccurrenceFate::Appended ? kAppendedKind : kSkippedKind;
    values[12] = occurrence.date;
    values[13] = today;
    return values;
}

// A whole number field of a record, or none when it holds something else.
std::optional<qint64> WholeNumber(const RecordView& record, const QString& field)
{
    const FieldValue value = record.Read(field);
    const double* number = std::get_if<double>(&value);
    // 3.0 passes, while 3.5, NaN, a text and an empty value do not. Up to 1e15 a double still
    // holds whole numbers exactly and the cast to qint64 cannot overflow.
    if (!number || !std::isfinite(*number) || *number != std::floor(*number) || std::abs(*number) > 1e15)
        return std::nullopt;
    return qint64(*number);
}

// Gives the first reason for which a record cannot serve as a rule. This covers only what the
// fields themselves tell; whether the rule suits the known categories is checked in FromRecords.
Outcome<RecurringRule> RuleOf(const RecordView& record)
{
    RecurringRule rule;
    const std::optional<qint64> id = WholeNumber(record, kId);
    const std::optional<LedgerKind> ledger = LedgerOfName(record.Text(kLedger));
    const std::optional<Repeat> every = RepeatOfName(record.Text(kEvery));
    const std::optional<qint64> interval = WholeNumber(record, kInterval);
    const std::optional<qint64> count = WholeNumber(record, kCount);
    if (!id || !ledger || !every)
        return FailureReason{QStringLiteral("编号、账本或周期不可读")};
    if (!interval || *interval < 1 || *interval > 1000)
        return FailureReason{QStringLiteral("间隔不是 1 到 1000 的整数")};
    // Unlike the interval, a count that is not a whole number does not refuse the rule: it becomes
    // 0 below. Both bounds are checked before the narrowing to int.
    if (count && (*count < 0 || *count > 100000))
        return FailureReason{QStringLiteral("次数 %1 不在 1 到 100000 之间").arg(*count)};
    rule.id = *id;
    rule.ledger = *ledger;
    rule.amount = record.Number(kAmount);
    rule.person = record.Text(kPerson);
    rule.category = record.Text(kCategory);
    rule.note = record.Text(kNote);
    rule.every = *every;
    rule.interval = int(*interval);
    rule.first = record.Date(kFirst);
    rule.until = record.Date(kUntil);
    rule.count = count ? int(*count) : 0;
    if (!rule.first.isValid())
        return FailureReason{QStringLiteral("起始日期不可读")};
    return rule;
}

Outcome<> EnsureFile()
{
    // Create runs only when nothing exists at the path, so an existing file is left as it is.
    if (QFileInfo::exists(RecurringPath()) || RecordStore::Create(RecurringPath(), RecurringLayout()))
        return {};
    return FailureReason{QStringLiteral("无法创建周期记账文件 %1。").arg(RecurringPath())};
}

FailureReason WriteFailure()
{
    return {QStringLiteral("无法写入周期记账文件 %1，什么也没有改。").arg(RecurringPath())};
}

// The same, with the reason the change was refused (another program's change, the family server's refusal).
FailureReason WriteFailure(const QString& why)
{
    return {QStringLiteral("无法写入周期记账文件 %1：%2").arg(RecurringPath(), why)};
}

// The record number of the rule in the open file; 0 when it is not there.
qint64 RecordOfRule(RecordStore& store, qint64 id)
{
    // Counts along with the scan, because record numbers start at 1 and the view does not tell its
    // own. The kind must be compared too, since log records carry the id of their rule. If two
    // rule records had the same id, the later one would be found.
    qint64 number = 0;
    qint64 found = 0;
    store.Scan([&](const RecordView& record) {
        ++number;
        if (record.Text(kKind) == kRuleKind && WholeNumber(record, kId) == id)
            found = number;
    });
    return found;
}

} // namespace

QString RecurringPath() { return DataPath(RecurringFile().name); }

Layout RecurringLayout() { return RecurringFile().layout; }

// Any name but these two gives none, which makes RuleOf refuse the record.
std::optional<LedgerKind> LedgerOfName(const QString& name)
{
    if (name == u"收入")
        return LedgerKind::Income;
    if (name == u"支出")
        return LedgerKind::Expense;
    return std::nullopt;
}

// One record of the file as the lenient readers take its values.
class ValuesView final : public RecordView {
public:
    // Holds a reference only: the values must outlive the view.
    explicit ValuesView(const FieldValues& values) : values_(values) {}
    FieldValue Read(const QString& field) const override
    {
        const Layout layout = RecurringLayout();
        for (int i = 0; i < layout.size() && i < values_.size(); ++i)
            if (layout[i].name == field)
                return values_[i];
        // A field the layout does not know, or a record with fewer values than fields, reads as an
        // empty value.
        return {};
    }

private:
    const FieldValues& values_;
};

// Closes whatever the shared store had open and leaves it closed, so a caller that goes on working
// with the file must open it again. A missing or unopenable file gives a book without rules or
// log.
RecurringBook RecurringBook::Load(RecordStore& store)
{
    store.CloseAll();
    std::vector<FieldValues> records;
    if (QFileInfo::exists(RecurringPath()) && store.Open(RecurringPath(), RecurringLayout())) {
        const Layout layout = RecurringLayout();
        // The values are copied out because the store goes on to the category files before the
        // records are interpreted.
        store.Scan([&](const RecordView& record) {
            FieldValues values;
            for (const Field& field : layout)
                values << record.Read(field.name);
            records.push_back(std::move(values));
        });
    }
    std::map<LedgerKind, QStringList> categories;
    for (const LedgerKind kind : kLedgerKinds) {
        store.CloseAll();
        // A ledger whose category file does not open gets no entry here, and its rules are then
        // checked against an empty list.
        if (OpenAlone(store, CategoryPath(kind)))
            store.Scan([&](const RecordView& record) { categories[kind] << record.Text(FilesOf(kind).categoryField); });
    }
    store.CloseAll();
    return FromRecords(records, &categories);
}

// Works on plain values and needs no store, so it serves both Load and the callbacks that hold
// locked tables. Those pass no categories, which skips CheckRule: a rule that Load lists as
// refused over that check still counts as a rule there.
RecurringBook RecurringBook::FromRecords(const std::vector<FieldValues>& records,
                                         const std::map<LedgerKind, QStringList>* categories)
{
    RecurringBook book;
    for (const FieldValues& values : records) {
        const ValuesView record(values);
        const QString kind = record.Text(kKind);
        // Taken before the kind is looked at, so that removed, refused and log records count as
        // well. With rule 4 and a removed rule 5 the highest is 5, and the next rule gets 6.
        book.highestId = std::max(book.highestId, WholeNumber(record, kId).value_or(0));
        if (kind == kRuleKind) {
            Outcome<RecurringRule> rule = RuleOf(record);
            // Carries the reading error or, after a successful reading, the result of the category
            // check, so one test below decides between rules and refused.
            Outcome<> fit = rule ? Outcome<>() : Outcome<>(FailureReason{rule.Reason()});
            if (rule && categories) {
                const auto list = categories->find(rule->ledger);
                fit = CheckRule(*rule, list == categories->end() ? QStringList() : list->second);
            }
            if (fit)
                book.rules.push_back(rule.Take());
            else
                book.refused.push_back({WholeNumber(record, kId).value_or(0), fit.Reason()});
            continue;
        }
        // A removed record ends here, having contributed nothing but its id.
        if (kind != kAppendedKind && kind != kSkippedKind)
            continue;
        const std::optional<qint64> id = WholeNumber(record, kId);
        const QDate date = record.Date(kDate);
        // Without an id and a date an entry could not be matched to any occurrence.
        if (!id || !date.isValid())
            continue;
        book.log.push_back({*id, date, kind == kAppendedKind ? OccurrenceFate::Appended : OccurrenceFate::Skipped,
                            record.Date(kHandled)});
        book.keys_.insert({*id, date.toJulianDay()});
        // A new entry starts as a null date, which compares as earlier than a valid one. Records
        // may therefore come in any order: 1 March followed by 1 February leaves 1 March. Skipped
        // dates count like appended ones.
        QDate& last = book.lastRun_[*id];
        last = std::max(last, date);
    }
    return book;
}

// True for a skipped date as well, which keeps it from being offered again.
bool RecurringBook::Logged(qint64 ruleId, const QDate& date) const
{
    return keys_.contains({ruleId, date.toJulianDay()});
}

QDate RecurringBook::LastRun(qint64 ruleId) const
{
    const auto found = lastRun_.find(ruleId);
    return found == lastRun_.end() ? QDate() : found->second;
}

// The pointer leads into the book's own rules, so it holds only while the book lives and its rules
// are not changed. Refused rules are not found.
const RecurringRule* RecurringBook::Rule(qint64 id) const
{
    const auto found = std::find_if(rules.cbegin(), rules.cend(), [id](const RecurringRule& r) { return r.id == id; });
    return found == rules.cend() ? nullptr : &*found;
}

// Each rule is asked for its dates between its latest logged date, null if it has none, and today;
// the log check then drops those already handled.
std::vector<Occurrence> RecurringBook::Due(const QDate& today) const
{
    std::vector<Occurrence> due;
    for (const RecurringRule& rule : rules)
        for (const QDate& date : rule.DatesBetween(LastRun(rule.id), today))
            if (!Logged(rule.id, date))
                due.push_back({rule, date});
    // Stable, so that occurrences of the same day keep the order of their rules in the file.
    std::stable_sort(due.begin(), due.end(), [](const Occurrence& a, const Occurrence& b) { return a.date < b.date; });
    return due;
}

std::vector<QDate> RecurringBook::NextDates(const RecurringRule& rule, const QDate& today, int limit) const
{
    const QDate last = LastRun(rule.id);
    // With today 10 May, a last logged date of 12 May starts the search on 13 May, one of 10 May
    // on 11 May, and one of 3 May, or none, on 10 May.
    const QDate from = last.isValid() && last >= today ? last.addDays(1) : today;
    return rule.DatesFrom(from, limit);
}

std::vector<LoggedOccurrence> RecurringBook::History(qint64 ruleId) const
{
    std::vector<LoggedOccurrence> history;
    std::copy_if(log.cbegin(), log.cend(), std::back_inserter(history),
                 [ruleId](const LoggedOccurrence& o) { return o.ruleId == ruleId; });
    std::stable_sort(history.begin(), history.end(),
                     [](const LoggedOccurrence& a, const LoggedOccurrence& b) { return a.date < b.date; });
    return history;
}

namespace {

// Every record of the table, each as its field values.
std::vector<FieldValues> AllValues(const RecordTable& table)
{
    std::vector<FieldValues> records(size_t(table.Count()));
    // Reads column by column and appends, so each record's values end up in layout order only
    // because the columns are visited in that order.
    for (int column = 0; column < table.FileLayout().size(); ++column)
        table.ScanColumn(column, [&](qint64 index, const FieldValue& value) { records[size_t(index)] << value; });
    return records;
}

} // namespace

// Gives the id of the new rule; an id already set in the rule passed in is ignored.
Outcome<qint64> AddRule(RecordStore& store, const RecurringRule& rule)
{
    if (!rule.IsValid())
        return FailureReason{QStringLiteral("周期记账规则不完整。")};
    if (const Outcome<> file = EnsureFile(); !file)
        return FailureReason{file.Reason()};
    qint64 id = 0;
    // The number is chosen under the file's write lock: two windows never give out the same one.
    const Outcome<ChangeSet> written =
        store.Apply({RecurringPath()}, [&](const RecordStore::LockedTables& locked) -> Outcome<ChangeSet> {
            const RecurringBook book = RecurringBook::FromRecords(AllValues(locked.at(RecurringPath())));
            // An empty file has a highest id of 0, so its first rule gets 1. The id is kept
            // outside the callback and returned only once the change is written.
            id = book.highestId + 1;
            RecurringRule numbered = rule;
            numbered.id = id;
            ChangeSet set;
            set.File(RecurringPath()).inserts.push_back({0, RuleValues(numbered)});
            return set;
        });
    if (!written)
        return WriteFailure(written.Reason());
    return id;
}

// Overwrites the rule's record in place and leaves its log records alone, so what was handled
// under this id still counts for the changed rule.
Outcome<> ChangeRule(RecordStore& store, const RecurringRule& rule)
{
    store.CloseAll();
    const bool opened = QFileInfo::exists(RecurringPath()) && store.Open(RecurringPath(), RecurringLayout());
    // 0 stands for a missing file, one that does not open and an unknown id alike; the same
    // message answers all three.
    const qint64 number = opened ? RecordOfRule(store, rule.id) : 0;
    if (number == 0) {
        store.CloseAll();
        return FailureReason{QStringLiteral("没有编号为 %1 的周期记账规则。").arg(rule.id)};
    }
    // Write takes no record number and works on the current record, so the move must come first.
    store.GoTo(number);
    const bool written = rule.IsValid() && store.Write(RuleValues(rule));
    store.CloseAll();
    if (!written)
        return WriteFailure();
    return {};
}

Outcome<> RemoveRule(RecordStore& store, qint64 id)
{
    // Load leaves the store closed, hence the opening below. The book must stay alive while the
    // rule pointer into it is used. A rule that Load refused is not found here and is reported as
    // missing.
    const RecurringBook book = RecurringBook::Load(store);
    const RecurringRule* rule = book.Rule(id);
    const bool opened = rule && store.Open(RecurringPath(), RecurringLayout());
    const qint64 number = opened ? RecordOfRule(store, id) : 0;
    if (number == 0) {
        store.CloseAll();
        return FailureReason{QStringLiteral("没有编号为 %1 的周期记账规则。").arg(id)};
    }
    // The record stays, marked removed, so that its number is never given out again.
    FieldValues values = RuleValues(*rule);
    // From now on neither RecordOfRule nor FromRecords takes the record for a rule; its other
    // fields and the log keep their contents.
    values[0] = kRemovedKind;
    store.GoTo(number);
    const Outcome<ChangeSet> removed = store.Write(values);
    store.CloseAll();
    if (!removed)
        return WriteFailure(removed.Reason());
    return {};
}

Outcome<HandledOccurrences> HandleOccurrences(RecordStore& store, const std::vector<OccurrenceChoice>& choices,
                                              const QDate& today)
{
    // Returns before EnsureFile, so that having nothing to do creates no file.
    if (choices.empty())
        return HandledOccurrences{};
    if (const Outcome<> file = EnsureFile(); !file)
        return FailureReason{file.Reason()};
    // Both ledgers are named because the choices may touch either, and the log entries and ledger
    // records go to the store as one change set.
    const QStringList paths{RecurringPath(), LedgerPath(LedgerKind::Income), LedgerPath(LedgerKind::Expense)};
    std::vector<Occurrence> added;
    const auto decide = [&](const RecordStore::LockedTables& locked) -> Outcome<ChangeSet> {
        // Read under the lock: what another program logged before is left out here.
        const RecurringBook book = RecurringBook::FromRecords(AllValues(locked.at(RecurringPath())));
        ChangeSet set;
        // Starts afresh with each call of the callback, so a repeated call could not list an
        // occurrence twice.
        added.clear();
        QSet<QPair<qint64, qint64>> taken;
        for (const OccurrenceChoice& choice : choices) {
            const Occurrence& o = choice.occurrence;
            const QPair<qint64, qint64> key{o.rule.id, o.date.toJulianDay()};
            // Passed over silently: a rule no longer there, a date logged meanwhile, or a repeat
            // within the choices. If rule 3 on 1 May comes first ticked and then unticked, it is
            // appended and the second choice is dropped. The book only decides whether to go on;
            // the values written come from the choice's own copy of the rule.
            if (!book.Rule(o.rule.id) || book.Logged(o.rule.id, o.date) || taken.contains(key))
                continue;
            taken.insert(key);
            // An unticked choice is logged too, as skipped, and only the ledger record is left
            // out.
            set.File(RecurringPath())
                .inserts.push_back(
                    {0, LogValues(o, choice.ticked ? OccurrenceFate::Appended : OccurrenceFate::Skipped, today)});
            if (!choice.ticked)
                continue;
            set.File(LedgerPath(o.rule.ledger)).inserts.push_back({0, o.rule.RecordOn(o.date).Values()});
            added.push_back(o);
        }
        return set;
    };
    Outcome<ChangeSet> applied = store.Apply(paths, decide);
    if (!applied)
        return FailureReason{QStringLiteral("无法写入周期记账文件或账本，什么也没有记：%1").arg(applied.Reason())};
    // Holds only the occurrences that were appended; skipped ones show up in the change set alone.
    return HandledOccurrences{std::move(added), std::move(*applied)};
}
