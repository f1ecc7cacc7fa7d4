#include "find/find_sort.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Stable least-significant-digit radix sort of the rows by their keys; a pass in which every
// key has the same digit is skipped.
void RadixSort(std::vector<quint64>& keys, std::vector<RowRef>& rows)
{
    const size_t n = keys.size();
    std::vector<quint64> keysOut(n);
    std::vector<RowRef> rowsOut(n);
    constexpr int kBits = 16;
    constexpr quint64 kMask = (1u << kBits) - 1;
    std::vector<size_t> starts((1u << kBits) + 1);
    for (int shift = 0; shift < 64; shift += kBits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const quint64 key : keys)
            ++starts[((key >> shift) & kMask) + 1];
        if (std::find(starts.cbegin(), starts.cend(), n) != starts.cend())
            continue;
        for (size_t d = 1; d < starts.size(); ++d)
            starts[d] += starts[d - 1];
        for (size_t i = 0; i < n; ++i) {
            const size_t at = starts[(keys[i] >> shift) & kMask]++;
            keysOut[at] = keys[i];
            rowsOut[at] = rows[i];
        }
        keys.swap(keysOut);
        rows.swap(rowsOut);
    }
}

// Doubles in their order as unsigned integers; no amount sorts first.
quint64 AmountKey(double amount)
{
    if (std::isnan(amount))
        return 0;
    const quint64 bits = std::bit_cast<quint64>(amount == 0.0 ? 0.0 : amount);
    return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

// For each ledger, the rank of each of its texts among the texts of both ledgers in Chinese
// collation; a record without the text ranks first.
std::array<std::vector<quint64>, 2> TextRanks(const FindData& data, const QStringList& (LedgerColumns::*texts)() const)
{
    QStringList all;
    for (const auto& ledger : data.ledgers)
        all << ((*ledger).*texts)();
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    std::sort(all.begin(), all.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::array<std::vector<quint64>, 2> ranks;
    for (const LedgerKind kind : kLedgerKinds) {
        const QStringList& own = (data.Ledger(kind).*texts)();
        auto& rank = ranks[size_t(kind)];
        for (const QString& text : own)
            rank.push_back(quint64(std::lower_bound(all.cbegin(), all.cend(), text,
                                                    [&](const QString& a, const QString& b) {
                                                        const int order = collator.compare(a, b);
                                                        return order != 0 ? order < 0 : a < b;
                                                    }) -
                                   all.cbegin()) +
                           1);
    }
    return ranks;
}

quint64 NotePrefixKey(QStringView note)
{
    quint64 key = 0;
    for (qsizetype i = 0; i < 4; ++i)
        key = (key << 16) | (i < note.size() ? note[i].unicode() : 0u);
    return key;
}

} // namespace

void SortRows(const FindData& data, std::vector<RowRef>& rows, FindColumn column, Qt::SortOrder order)
{
    std::vector<quint64> keys(rows.size());
    std::array<std::vector<quint64>, 2> ranks;
    if (column == FindColumn::Person)
        ranks = TextRanks(data, &LedgerColumns::PersonTexts);
    if (column == FindColumn::Category)
        ranks = TextRanks(data, &LedgerColumns::CategoryTexts);
    if (column == FindColumn::Note)
        for (const auto& ledger : data.ledgers)
            ledger->LoadNotes();
    const auto rankOf = [&](RowRef row, quint32 id) {
        return id == LedgerColumns::kNoText ? 0 : ranks[size_t(row.Kind())][id];
    };
    constexpr size_t kAhead = 32; // rows come in any order: fetch the column a little ahead
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i + kAhead < rows.size()) {
            const RowRef ahead = rows[i + kAhead];
            const LedgerColumns& next = data.Ledger(ahead.Kind());
            __builtin_prefetch(column == FindColumn::Amount
                                   ? static_cast<const void*>(&next.Amounts()[size_t(ahead.Index())])
                                   : static_cast<const void*>(&next.PackedDates()[size_t(ahead.Index())]));
        }
        const RowRef row = rows[i];
        const LedgerColumns& ledger = data.Ledger(row.Kind());
        quint64 key = 0;
        switch (column) {
        case FindColumn::Date:
            key = quint64(ledger.PackedDate(row.Index()));
            break;
        case FindColumn::Ledger:
            key = row.Kind() == LedgerKind::Expense;
            break;
        case FindColumn::Amount:
            key = AmountKey(ledger.Amount(row.Index()));
            break;
        case FindColumn::Person:
            key = rankOf(row, ledger.PersonId(row.Index()));
            break;
        case FindColumn::Category:
            key = rankOf(row, ledger.CategoryId(row.Index()));
            break;
        case FindColumn::Note:
            key = NotePrefixKey(ledger.NoteView(row.Index()));
            break;
        }
        keys[i] = order == Qt::AscendingOrder ? key : ~key;
    }
    RadixSort(keys, rows);
    if (column != FindColumn::Note)
        return;
    // Notes that share their first four characters are put in order by the whole text.
    const auto note = [&](RowRef row) { return data.Ledger(row.Kind()).NoteView(row.Index()); };
    for (size_t begin = 0; begin < rows.size();) {
        size_t end = begin + 1;
        while (end < rows.size() && keys[end] == keys[begin])
            ++end;
        if (end - begin > 1)
            std::stable_sort(rows.begin() + qsizetype(begin), rows.begin() + qsizetype(end), [&](RowRef a, RowRef b) {
                return order == Qt::AscendingOrder ? note(a) < note(b) : note(b) < note(a);
            });
        begin = end;
    }
}
