#include "find/find_sort.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Stable least-significant-digit radix sort of the rows by their keys, 11 bits a pass (the
// counters and the places written to stay in the caches); the counts of every pass are taken
// in one read of the keys, and a pass in which every key has the same digit is skipped.
template <typename Key> void RadixSort(std::vector<Key>& keys, std::vector<RowRef>& rows)
{
    // The division rounds up: 32-bit keys take 3 passes and 64-bit keys 6, the last digit being
    // narrower than 11 bits.
    constexpr int kBits = 11;
    constexpr size_t kDigits = size_t(1) << kBits;
    constexpr int kPasses = (int(sizeof(Key)) * 8 + kBits - 1) / kBits;
    const size_t n = keys.size();
    std::vector<std::array<size_t, kDigits>> starts(kPasses);
    for (const Key key : keys)
        for (int pass = 0; pass < kPasses; ++pass)
            ++starts[size_t(pass)][(key >> (pass * kBits)) & (kDigits - 1)];
    std::vector<Key> keysOut(n);
    std::vector<RowRef> rowsOut(n);
    for (int pass = 0; pass < kPasses; ++pass) {
        auto& start = starts[size_t(pass)];
        // Moving rows about does not change how often a digit occurs, so the counts taken up front
        // hold for every pass. With no rows, each count of 0 equals n and all passes are skipped.
        if (std::find(start.cbegin(), start.cend(), n) != start.cend())
            continue;
        // Turns the counts into the first place of each digit: counts 3, 0, 2 become 0, 3, 3.
        size_t sum = 0;
        for (size_t& count : start)
            sum += std::exchange(count, sum);
        const int shift = pass * kBits;
        // Reading front to back and advancing the place after each write keeps rows with the same
        // digit in their earlier order. Later passes depend on this, as does the stability of the
        // whole sort.
        for (size_t i = 0; i < n; ++i) {
            const size_t at = start[(keys[i] >> shift) & (kDigits - 1)]++;
            keysOut[at] = keys[i];
            rowsOut[at] = rows[i];
        }
        // The result is back in the caller's vectors after each pass that ran, so skipped passes
        // need no copying. RanksOf also reads the sorted keys afterwards, to find ties.
        keys.swap(keysOut);
        rows.swap(rowsOut);
    }
}

// Doubles in their order as unsigned integers; no amount sorts first.
quint64 AmountKey(double amount)
{
    // 0 is left to missing amounts: even negative infinity gets a key above it.
    if (std::isnan(amount))
        return 0;
    // Negative zero has other bits than zero; both must give the same key to share a rank.
    const quint64 bits = std::bit_cast<quint64>(amount == 0.0 ? 0.0 : amount);
    // Negative numbers grow in bits as they fall in value, so all their bits are flipped; the
    // others get the top bit, which puts them above. Thus -2.0 gives 0x3FFF..., -1.0 gives
    // 0x400F... and 1.0 gives 0xBFF0....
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
    // Texts the collator holds equal are still ordered by their characters. Without this,
    // identical texts might not end up adjacent and unique would leave duplicates. The search
    // below must use the same comparison.
    std::sort(all.begin(), all.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::array<std::vector<quint64>, 2> ranks;
    for (const LedgerKind kind : kLedgerKinds) {
        const QStringList& own = (data.Ledger(kind).*texts)();
        auto& rank = ranks[size_t(kind)];
        // The position in the merged list plus 1, so that 0 stays free for records without the
        // text. A text found in both ledgers gets the same rank in each.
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

// Packs four UTF-16 units, the first in the highest bits, so comparing keys compares prefixes:
// "ab" gives 0x0061006200000000. A shorter note is filled up with zeros and comes before the
// longer notes it begins.
quint64 NotePrefixKey(QStringView note)
{
    quint64 key = 0;
    for (qsizetype i = 0; i < 4; ++i)
        key = (key << 16) | (i < note.size() ? note[i].unicode() : 0u);
    return key;
}

// Amounts in whole 分 when every amount of both ledgers is one and they span less than 2^32 分:
// keys half as wide, so the sort moves half as much. The lowest amount is key 1, no amount 0.
struct CentKeys {
    qint64 lowest = 0;
};
std::optional<CentKeys> CentKeysOf(const FindData& data)
{
    qint64 lowest = std::numeric_limits<qint64>::max();
    qint64 highest = std::numeric_limits<qint64>::min();
    constexpr double kLargest = 1e15; // well inside a double's whole numbers
    for (const auto& ledger : data.ledgers)
        for (const LedgerColumns::Run& run : ledger->Runs()) {
            const qint32 size = std::min(run.size, ledger->Count() - run.start);
            for (qint32 r = 0; run.amounts && r < size; ++r) {
                const double amount = run.amounts[r];
                if (std::isnan(amount))
                    continue;
                const double cents = std::round(amount * 100.0);
                if (!(std::abs(cents) < kLargest) || cents / 100.0 != amount)
                    return std::nullopt;
                lowest = std::min(lowest, qint64(cents));
                highest = std::max(highest, qint64(cents));
            }
        }
    if (lowest <= highest && highest - lowest >= qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return CentKeys{lowest};
}

// One ledger's keys for the column in record order, ascending with the column (note: by its
// first four characters only), read run by run from the image's arrays.
template <typename Key>
std::vector<Key> LedgerKeys(const LedgerColumns& ledger, FindColumn column, const std::vector<quint64>& textRanks,
                            const std::optional<CentKeys>& cents)
{
    std::vector<Key> keys;
    keys.reserve(size_t(ledger.Count()));
    const auto rankOf = [&](quint32 id) { return id == LedgerColumns::kNoText ? 0 : textRanks[id]; };
    const auto amountKey = [&](double amount) -> Key {
        if (!cents)
            return Key(AmountKey(amount));
        return std::isnan(amount) ? 0 : Key(qint64(std::round(amount * 100.0)) - cents->lowest + 1);
    };
    for (const LedgerColumns::Run& run : ledger.Runs()) {
        const qint32 size = std::min(run.size, ledger.Count() - run.start);
        for (qint32 r = 0; r < size; ++r) {
            const qint32 i = run.start + r;
            switch (column) {
            case FindColumn::Date:
                keys.push_back(Key(run.dates ? run.dates[r] : RecordImage::kNoDate));
                break;
            case FindColumn::Ledger:
                keys.push_back(ledger.Kind() == LedgerKind::Expense);
                break;
            case FindColumn::Amount:
                keys.push_back(amountKey(run.amounts ? run.amounts[r] : std::numeric_limits<double>::quiet_NaN()));
                break;
            case FindColumn::Person:
                keys.push_back(Key(rankOf(run.persons ? run.persons[r] : ledger.PersonId(i))));
                break;
            case FindColumn::Category:
                keys.push_back(Key(rankOf(run.categories ? run.categories[r] : ledger.CategoryId(i))));
                break;
            case FindColumn::Note:
                keys.push_back(Key(NotePrefixKey(ledger.NoteView(i))));
                break;
            }
        }
    }
    return keys;
}

template <typename Key> struct SortedKeys {
    std::vector<Key> keys;
    std::vector<RowRef> rows;
};

// One ledger's records by key, ties in record order; notes that share their first four
// characters by the whole text.
template <typename Key>
SortedKeys<Key> SortLedger(const LedgerColumns& ledger, FindColumn column, const std::vector<quint64>& textRanks,
                           const std::optional<CentKeys>& cents)
{
    SortedKeys<Key> sorted{LedgerKeys<Key>(ledger, column, textRanks, cents), {}};
    sorted.rows.resize(sorted.keys.size());
    for (size_t i = 0; i < sorted.rows.size(); ++i)
        sorted.rows[i] = RowRef::Of(ledger.Kind(), qint32(i));
    RadixSort(sorted.keys, sorted.rows);
    if (column != FindColumn::Note)
        return sorted;
    const auto& keys = sorted.keys;
    for (size_t begin = 0; begin < keys.size();) {
        size_t end = begin + 1;
        while (end < keys.size() && keys[end] == keys[begin])
            ++end;
        if (end - begin > 1)
            std::stable_sort(
                sorted.rows.begin() + qsizetype(begin), sorted.rows.begin() + qsizetype(end),
                [&](RowRef a, RowRef b) { return ledger.NoteView(a.Index()) < ledger.NoteView(b.Index()); });
        begin = end;
    }
    return sorted;
}

// Both ledgers sorted by keys of this type, each on a thread of its own, and merged into ranks.
template <typename Key>
std::shared_ptr<const SortRanks> RankWith(const FindData& data, FindColumn column,
                                          const std::array<std::vector<quint64>, 2>& textRanks,
                                          const std::optional<CentKeys>& cents)
{
    std::future<SortedKeys<Key>> expenseSorted = std::async(std::launch::async, [&] {
        return SortLedger<Key>(data.Ledger(LedgerKind::Expense), column, textRanks[size_t(LedgerKind::Expense)], cents);
    });
    SortedKeys<Key> income =
        SortLedger<Key>(data.Ledger(LedgerKind::Income), column, textRanks[size_t(LedgerKind::Income)], cents);
    SortedKeys<Key> expense = expenseSorted.get();
    auto made = std::make_shared<SortRanks>();
    made->column = column;
    made->ledgers = data.ledgers;
    for (const LedgerKind kind : kLedgerKinds)
        made->ranks[size_t(kind)].resize(size_t(data.Ledger(kind).Count()));
    const auto note = [&](RowRef row) { return data.Ledger(row.Kind()).NoteView(row.Index()); };
    // Whether a's record comes before b's (not merely ties with it).
    const auto before = [&](Key keyA, RowRef a, Key keyB, RowRef b) {
        if (keyA != keyB)
            return keyA < keyB;
        return column == FindColumn::Note && note(a) < note(b);
    };
    // Merged: on a tie the income record first, so that ties stand in record order, the
    // income ledger before the expense one. Equal keys (and, for notes, equal texts) share a rank.
    const size_t n = income.rows.size() + expense.rows.size();
    made->order.resize(n);
    size_t i = 0;
    size_t e = 0;
    quint32 rank = 0;
    Key lastKey = 0;
    for (size_t at = 0; at < n; ++at) {
        const bool fromExpense =
            i == income.rows.size() ||
            (e < expense.rows.size() && before(expense.keys[e], expense.rows[e], income.keys[i], income.rows[i]));
        const Key key = fromExpense ? expense.keys[e] : income.keys[i];
        const RowRef row = fromExpense ? expense.rows[e++] : income.rows[i++];
        if (at == 0) {
            made->groupStarts.push_back(0);
        } else if (before(lastKey, made->order[at - 1], key, row)) {
            ++rank;
            made->groupStarts.push_back(quint32(at));
        }
        lastKey = key;
        made->order[at] = row;
        made->ranks[size_t(row.Kind())][size_t(row.Index())] = rank;
    }
    made->groupStarts.push_back(quint32(n));
    return made;
}

} // namespace

std::shared_ptr<const SortRanks> RanksOf(const FindData& data, FindColumn column)
{
    std::array<std::vector<quint64>, 2> textRanks;
    if (column == FindColumn::Person)
        textRanks = TextRanks(data, &LedgerColumns::PersonTexts);
    if (column == FindColumn::Category)
        textRanks = TextRanks(data, &LedgerColumns::CategoryTexts);
    if (column == FindColumn::Note)
        for (const auto& ledger : data.ledgers)
            ledger->LoadNotes();
    // Dates, ledgers and the ranks of texts fit 32 bits; amounts when they are whole 分 near each other.
    if (column == FindColumn::Amount) {
        if (const std::optional<CentKeys> cents = CentKeysOf(data))
            return RankWith<quint32>(data, column, textRanks, cents);
        return RankWith<quint64>(data, column, textRanks, std::nullopt);
    }
    if (column == FindColumn::Note)
        return RankWith<quint64>(data, column, textRanks, std::nullopt);
    return RankWith<quint32>(data, column, textRanks, std::nullopt);
}

// Compares the ledgers by pointer, not by content, so a reloaded ledger with the same records
// still calls for new ranks.
bool SortRanks::FitFor(const FindData& data, FindColumn wanted) const
{
    return column == wanted && ledgers == data.ledgers;
}

void SortRows(const SortRanks& ranks, std::vector<RowRef>& rows, Qt::SortOrder order)
{
    std::vector<quint32> keys(rows.size());
    constexpr size_t kAhead = 32; // rows come in any order: fetch their ranks a little ahead
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i + kAhead < rows.size()) {
            const RowRef ahead = rows[i + kAhead];
            __builtin_prefetch(&ranks.ranks[size_t(ahead.Kind())][size_t(ahead.Index())]);
        }
        const quint32 rank = ranks.ranks[size_t(rows[i].Kind())][size_t(rows[i].Index())];
        // Descending order mirrors the rank instead of reversing the sorted rows, which would
        // reverse ties too. Small ranks stay cheap either way: below 2048 ranks the upper bits are
        // all equal, so a single pass runs.
        keys[i] = order == Qt::AscendingOrder ? rank : 0xFFFFFFFFu - rank;
    }
    RadixSort(keys, rows);
}

void PutInRankOrder(const SortRanks& ranks, std::vector<RowRef>& rows, Qt::SortOrder order)
{
    const std::vector<RowRef>& all = ranks.order;
    if (rows.size() == all.size()) { // every record: no need to ask which
        if (order == Qt::AscendingOrder) {
            rows = all;
            return;
        }
        auto at = rows.begin();
        for (size_t group = ranks.groupStarts.size() - 1; group > 0; --group)
            at = std::copy(all.cbegin() + ranks.groupStarts[group - 1], all.cbegin() + ranks.groupStarts[group], at);
        return;
    }
    std::array<std::vector<char>, 2> member;
    for (size_t kind = 0; kind < member.size(); ++kind)
        member[kind].resize(ranks.ranks[kind].size());
    for (const RowRef row : rows)
        member[size_t(row.Kind())][size_t(row.Index())] = 1;
    const auto isMember = [&](RowRef row) { return member[size_t(row.Kind())][size_t(row.Index())] != 0; };
    size_t at = 0;
    if (order == Qt::AscendingOrder) {
        for (const RowRef row : all)
            if (isMember(row))
                rows[at++] = row;
        return;
    }
    // Descending: the groups of equal rank from the last, each group in record order.
    for (size_t group = ranks.groupStarts.size() - 1; group > 0; --group)
        for (size_t i = ranks.groupStarts[group - 1]; i < ranks.groupStarts[group]; ++i)
            if (isMember(all[i]))
                rows[at++] = all[i];
}

// Ranks both ledgers anew on each call; the temporary ranks live until the sort returns.
void SortRows(const FindData& data, std::vector<RowRef>& rows, FindColumn column, Qt::SortOrder order)
{
    SortRows(*RanksOf(data, column), rows, order);
}
