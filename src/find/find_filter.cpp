#include "find/find_filter.h"

#include <algorithm>
#include <cmath>
#include <functional>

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
    const bool latin = std::any_of(needle.cbegin(), needle.cend(),
                                   [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'ａ' && c <= u'ｚ'); });
    if (searching)
        ledger.LoadNotes();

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

    const qint32 count = ledger.Count();
    for (qint32 i = 0; i < count; ++i) {
        const qint32 date = ledger.PackedDate(i);
        if (dated && (date < from || date > to))
            continue;
        if (!slot(passingPersons, ledger.PersonId(i)) || !slot(passingCategories, ledger.CategoryId(i)))
            continue;
        if (amounts) {
            const double amount = std::isnan(ledger.Amount(i)) ? 0.0 : ledger.Amount(i);
            if (amount < amountFrom || amount > amountTo)
                continue;
        }
        if (searching && !slot(categoryHasText, ledger.CategoryId(i)) &&
            !ContainsFolded(ledger.NoteView(i), needle, latin))
            continue;
        rows.push_back(RowRef::Of(ledger.Kind(), i));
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
    if (filter.ledger != LedgerChoice::Expense)
        FindInLedger(data.Ledger(LedgerKind::Income), filter, rows);
    if (filter.ledger != LedgerChoice::Income)
        FindInLedger(data.Ledger(LedgerKind::Expense), filter, rows);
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
