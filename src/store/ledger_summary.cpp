#include "store/ledger_summary.h"

#include "store/open_file.h"

#include <sqlite3.h>

namespace {

MoneySum SumOfNumbers(const RecordImage& image, OpenFile& file, const QString& amountField,
                      const RecordCondition& condition, bool* read)
{
    MoneySum sum;
    int resultCode = 0;
    VisitNumbersOf(
        image, file, amountField, condition,
        [&sum](std::span<const qint64>, std::span<const double> amounts) {
            for (const double amount : amounts)
                sum.Add(amount);
        },
        &resultCode);
    *read = *read && resultCode == SQLITE_DONE;
    return sum;
}

} // namespace

MoneySum LedgerSummary::Year(int year) const
{
    MoneySum sum;
    if (const auto found = months.find(year); found != months.end())
        for (const MoneySum& month : found->second)
            sum.Add(month);
    return sum;
}

MoneySum LedgerSummary::Month(int year, int month) const
{
    const auto found = months.find(year);
    return found == months.end() || month < 1 || month > 12 ? MoneySum() : found->second[size_t(month - 1)];
}

std::optional<LedgerSummary> SummaryOfImage(const RecordImage& image, OpenFile& file, LedgerKind kind)
{
    const LedgerFileNames& names = FilesOf(kind);
    const int amountColumn = image.ColumnOf(names.amountField);
    const int dateColumn = image.ColumnOf(names.dateField);
    const int personColumn = image.ColumnOf(names.personField);
    if (amountColumn < 0 || dateColumn < 0 || personColumn < 0 || !image.Holds(personColumn))
        return std::nullopt;
    LedgerSummary summary;
    bool read = true;
    summary.allTime = SumOfNumbers(image, file, names.amountField, RecordCondition::All(), &read);
    for (size_t i = 0; i < summary.persons.size(); ++i)
        summary.persons[i] =
            SumOfNumbers(image, file, names.amountField,
                         RecordCondition::TextEquals(names.personField, Persons()[qsizetype(i)]), &read);
    image.VisitNumbers(amountColumn, RecordCondition::All(),
                       [&](std::span<const qint64> indexes, std::span<const double> amounts) {
                           for (size_t i = 0; i < indexes.size(); ++i) {
                               const QDate date = AsDate(image.Value(indexes[i], dateColumn));
                               if (date.isValid())
                                   summary.months[date.year()][size_t(date.month() - 1)].Add(amounts[i]);
                           }
                       });
    summary.maximum = image.Maximum(amountColumn);
    summary.count = image.Count();
    if (!read)
        return std::nullopt;
    return summary;
}
