/*
 * Builds the summary of one ledger from its record image and answers year and month sums out of
 * it. SummaryOfImage sums the amounts over all records and per person through SumOfNumbers, then
 * spreads them over months in one pass and takes the largest amount, the count and the first
 * records. Values come from the image where it holds them, otherwise from the open file. A failed
 * sum voids the whole summary, while first records that cannot be had leave only that part empty.
 */
#include "store/ledger_summary.h"

#include "store/open_file.h"
#include "store/sqlite_handle.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// Lowers *read on a failure but never raises it, so one flag can be handed through several sums
// and tested once at the end. When the visit is never called, the sum stays empty.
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

// A field of the record at index: from the image, or else from the file, on the caller's
// transaction; none when the file does not give it.
std::optional<FieldValue> StoredValue(const RecordImage& image, OpenFile& file, Statement& read, qint64 index,
                                      int column)
{
    // ReadColumn answers a failed read with a plain value; here a failed read gives none, so that
    // FirstRecords can tell it from an empty field and give up.
    if (image.Holds(column))
        return image.Value(index, column);
    sqlite3_stmt* statement =
        file.Prepared(read, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?1")
                                .arg(QuoteIdentifier(image.FileLayout()[column].name), QuotedRecordTable()));
    if (!statement)
        return std::nullopt;
    // The statement is used again for the next record, and SQLite refuses to bind to one that is
    // still in the middle of a run.
    sqlite3_reset(statement);
    sqlite3_bind_int64(statement, 1, image.RowId(index));
    std::optional<FieldValue> value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = ColumnValue(statement, 0, image.FileLayout()[column].type);
    sqlite3_reset(statement);
    return value;
}

// The first records as the ledger page shows them; none when a field does not read or the notes
// are too long to keep. The caller checks afterwards that the file did not change meanwhile.
std::optional<std::vector<LedgerRecord>> FirstRecords(const RecordImage& image, OpenFile& file, LedgerKind kind)
{
    const LedgerFileNames& names = FilesOf(kind);
    const std::array<int, 5> columns{image.ColumnOf(names.amountField), image.ColumnOf(names.dateField),
                                     image.ColumnOf(names.personField), image.ColumnOf(names.categoryOfRecordField),
                                     image.ColumnOf(names.noteField)};
    if (std::find(columns.begin(), columns.end(), -1) != columns.end())
        return std::nullopt;
    // One statement per field, prepared when a field is first read from the file and then reused,
    // so 64 records need at most five preparations.
    std::array<Statement, 5> reads;
    const auto recordAt = [&](qint64 index) -> std::optional<LedgerRecord> {
        std::array<FieldValue, 5> values;
        for (size_t i = 0; i < columns.size(); ++i) {
            std::optional<FieldValue> value = StoredValue(image, file, reads[i], index, columns[i]);
            if (!value)
                return std::nullopt;
            values[i] = std::move(*value);
        }
        return LedgerRecord{AsNumber(values[0]), AsDate(values[1]), AsText(values[2]), AsText(values[3]),
                            AsText(values[4])};
    };
    // Starts as an empty list rather than none, so a ledger without records gives an empty list
    // and none is left to mean failure.
    std::optional<std::vector<LedgerRecord>> first(std::in_place);
    qsizetype notes = 0;
    for (qint64 index = 0; first && index < std::min(image.Count(), kFirstRecordsKept); ++index) {
        std::optional<LedgerRecord> record = recordAt(index);
        if (record)
            notes += record->note.size();
        // The list is kept whole or not at all. With notes of 150,000 and 60,000 the total reaches
        // 210,000 at the second record, the first record is dropped too and the loop ends. A total
        // of exactly 200,000 is still kept.
        if (!record || notes > kFirstNotesKept)
            first.reset();
        else
            first->push_back(std::move(*record));
    }
    return first;
}

} // namespace

// Adds up the months, so a record without a valid date counts in allTime but in no year.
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
    // The range test must come before the index: month 3 reads entry 2, and month 0 would wrap to
    // a huge index.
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
    // persons[i] belongs to Persons()[i]. An amount whose person text equals none of these counts
    // in allTime alone, so the three need not add up to it.
    for (size_t i = 0; i < summary.persons.size(); ++i)
        summary.persons[i] =
            SumOfNumbers(image, file, names.amountField,
                         RecordCondition::TextEquals(names.personField, Persons()[qsizetype(i)]), &read);
    // The two spans run in parallel: amounts[i] is the amount of the record at indexes[i], which
    // is how each amount finds its date.
    image.VisitNumbers(amountColumn, RecordCondition::All(),
                       [&](std::span<const qint64> indexes, std::span<const double> amounts) {
                           for (size_t i = 0; i < indexes.size(); ++i) {
                               const QDate date = AsDate(image.Value(indexes[i], dateColumn));
                               // An amount dated 15 March 2024 goes to months[2024][2]. The first
                               // amount of a year creates its twelve empty sums, so a year without
                               // dated amounts has no entry.
                               if (date.isValid())
                                   summary.months[date.year()][size_t(date.month() - 1)].Add(amounts[i]);
                           }
                       });
    summary.maximum = image.Maximum(amountColumn);
    summary.count = image.Count();
    summary.first = FirstRecords(image, file, kind);
    if (!read)
        return std::nullopt;
    return summary;
}
