#include "find/find_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>

#include "base/packed_date.h"

namespace {

char16_t FoldLatin(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'Ａ' && c <= u'Ｚ'))
        return char16_t(c + 32);
    return c;
}

// Whether the needle (already folded) occurs in the text, Latin letters compared in either case.
bool ContainsFolded(QStringView text, const std::u16string& needle, bool needleHasLatin)
{
    if (!needleHasLatin) // only equal characters can match: the plain search is the fast one
        return text.contains(QStringView(needle.data(), qsizetype(needle.size())));
    const qsizetype n = qsizetype(needle.size());
    const char16_t first = needle.front();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if (FoldLatin(t[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && FoldLatin(t[i + k]) == needle[size_t(k)])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

bool IsLatinLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'ａ' && c <= u'ｚ'); }

// For each record, whether its note holds the needle (already folded): one pass over all the
// notes end to end rather than a search per note, a match that runs over into the next note
// not counting. Unless the needle begins with a Latin letter (either case matches), the places
// of its first character are found by memchr on that character's low byte, which goes through
// the text many bytes at a time.
std::vector<char> NotesHolding(const LedgerColumns& ledger, const std::u16string& needle, bool latin)
{
    std::vector<char> holds(size_t(ledger.Count()));
    const std::span<const char16_t> text = ledger.NoteText();
    const std::span<const quint32> starts = ledger.NoteStarts();
    const size_t n = needle.size();
    const char16_t first = needle.front();
    const auto fold = [latin](char16_t c) { return latin ? FoldLatin(c) : c; };
    const bool byLowByte = !IsLatinLetter(first);
    const char* bytes = reinterpret_cast<const char*>(text.data());
    size_t record = 0;
    for (size_t i = 0; i + n <= text.size(); ++i) {
        if (byLowByte) {
            const size_t from = i * 2;
            const void* found = std::memchr(bytes + from, first & 0xFF, text.size() * 2 - from);
            if (!found)
                break;
            const size_t at = size_t(static_cast<const char*>(found) - bytes);
            i = at / 2;
            if (at % 2 != 0 || text[i] != first || i + n > text.size())
                continue;
        } else if (fold(text[i]) != first) {
            continue;
        }
        size_t k = 1;
        while (k < n && fold(text[i + k]) == needle[k])
            ++k;
        if (k < n)
            continue;
        while (starts[record + 1] <= i)
            ++record;
        if (i + n > starts[record + 1])
            continue;
        holds[record] = 1;
        i = starts[record + 1] - 1; // on to the next note
    }
    return holds;
}

qint32 Pack(const QDate& date) { return PackDate(date); }

// Per distinct text of a column, whether it passes; empty when every text passes.
std::vector<char> TextsPassing(const QStringList& texts, const std::function<bool(const QString&)>& test)
{
    std::vector<char> passing(size_t(texts.size()) + 1);
    for (qsizetype i = 0; i < texts.size(); ++i)
        passing[size_t(i)] = test(texts[i]);
    passing.back() = test(QString()); // for records without the text
    return passing;
}

void FindInLedger(const LedgerColumns& ledger, const FindFilter& filter, std::vector<RowRef>& rows)
{
    const bool dated = filter.from.isValid() || filter.to.isValid();
    const qint32 from = filter.from.isValid() ? Pack(filter.from) : 1;
    const qint32 to = filter.to.isValid() ? Pack(filter.to) : 99991231;
    const double amountFrom = filter.amountFrom.value_or(-INFINITY);
    const double amountTo = filter.amountTo.value_or(INFINITY);
    const bool amounts = filter.amountFrom || filter.amountTo;

    std::u16string needle;
    for (const QChar c : filter.text)
        needle.push_back(FoldLatin(c.unicode()));
    const bool searching = !needle.empty();
    const bool latin = std::any_of(needle.cbegin(), needle.cend(), IsLatinLetter);
    std::vector<char> noteHolds;
    if (searching) {
        ledger.LoadNotes();
        noteHolds = NotesHolding(ledger, needle, latin);
    }

    const auto passingPersons = TextsPassing(ledger.PersonTexts(), [&](const QString& person) {
        return filter.person.isEmpty() || person == filter.person;
    });
    const auto passingCategories = TextsPassing(ledger.CategoryTexts(), [&](const QString& category) {
        return filter.categories.isEmpty() || filter.categories.contains(category);
    });
    const auto categoryHasText = TextsPassing(ledger.CategoryTexts(), [&](const QString& category) {
        return searching && ContainsFolded(category, needle, latin);
    });
    const auto slot = [](const std::vector<char>& table, quint32 id) {
        return table[id == LedgerColumns::kNoText ? table.size() - 1 : size_t(id)];
    };

    const bool persons = !filter.person.isEmpty();
    const bool categories = !filter.categories.isEmpty();
    // Run by run over the image's arrays; a ledger without a column has none of its values.
    for (const LedgerColumns::Run& run : ledger.Runs()) {
        for (qint32 r = 0; r < run.size && run.start + r < ledger.Count(); ++r) {
            const qint32 i = run.start + r;
            const qint32 date = run.dates ? run.dates[r] : RecordImage::kNoDate;
            if (dated && (date < from || date > to))
                continue;
            if ((persons && !slot(passingPersons, run.persons ? run.persons[r] : ledger.PersonId(i))) ||
                (categories && !slot(passingCategories, run.categories ? run.categories[r] : ledger.CategoryId(i))))
                continue;
            if (amounts) {
                const double amount = run.amounts && !std::isnan(run.amounts[r]) ? run.amounts[r] : 0.0;
                if (amount < amountFrom || amount > amountTo)
                    continue;
            }
            if (searching && !slot(categoryHasText, run.categories ? run.categories[r] : ledger.CategoryId(i)) &&
                !noteHolds[size_t(i)])
                continue;
            rows.push_back(RowRef::Of(ledger.Kind(), i));
        }
    }
}

} // namespace

std::pair<QDate, QDate> DatesOf(QuickRange range, const QDate& today)
{
    const QDate month(today.year(), today.month(), 1);
    const QDate year(today.year(), 1, 1);
    switch (range) {
    case QuickRange::ThisMonth:
        return {month, month.addMonths(1).addDays(-1)};
    case QuickRange::LastMonth:
        return {month.addMonths(-1), month.addDays(-1)};
    case QuickRange::ThisYear:
        return {year, year.addYears(1).addDays(-1)};
    case QuickRange::LastYear:
        return {year.addYears(-1), year.addDays(-1)};
    case QuickRange::Last12Months:
        return {month.addMonths(-11), month.addMonths(1).addDays(-1)};
    case QuickRange::All:
        break;
    }
    return {};
}

QString QuickRangeText(QuickRange range)
{
    switch (range) {
    case QuickRange::ThisMonth:
        return QStringLiteral("本月");
    case QuickRange::LastMonth:
        return QStringLiteral("上月");
    case QuickRange::ThisYear:
        return QStringLiteral("今年");
    case QuickRange::LastYear:
        return QStringLiteral("去年");
    case QuickRange::Last12Months:
        return QStringLiteral("最近12个月");
    case QuickRange::All:
        break;
    }
    return QStringLiteral("全部");
}

std::vector<RowRef> FindRows(const FindData& data, const FindFilter& filter)
{
    std::vector<RowRef> rows;
    if (filter.ledger != LedgerChoice::All) {
        FindInLedger(data.Ledger(filter.ledger == LedgerChoice::Income ? LedgerKind::Income : LedgerKind::Expense),
                     filter, rows);
        return rows;
    }
    // Both ledgers side by side; the notes are read from the files here, on this thread.
    if (filter.NeedsNotes())
        for (const auto& ledger : data.ledgers)
            ledger->LoadNotes();
    std::future<std::vector<RowRef>> expense = std::async(std::launch::async, [&] {
        std::vector<RowRef> found;
        FindInLedger(data.Ledger(LedgerKind::Expense), filter, found);
        return found;
    });
    FindInLedger(data.Ledger(LedgerKind::Income), filter, rows);
    const std::vector<RowRef> expenseRows = expense.get();
    rows.insert(rows.end(), expenseRows.cbegin(), expenseRows.cend());
    return rows;
}

std::vector<qint32> IndexesOf(const std::vector<RowRef>& rows, const LedgerColumns& ledger)
{
    std::vector<qint32> indexes;
    for (const RowRef row : rows)
        if (row.Kind() == ledger.Kind())
            indexes.push_back(row.Index());
    if (std::is_sorted(indexes.begin(), indexes.end()))
        return indexes;
    // Sorted rows: back to record order by marking each record, not by sorting again.
    std::vector<char> marked(size_t(ledger.Count()));
    for (const qint32 index : indexes)
        marked[size_t(index)] = 1;
    indexes.clear();
    for (qint32 index = 0; index < ledger.Count(); ++index)
        if (marked[size_t(index)])
            indexes.push_back(index);
    return indexes;
}
