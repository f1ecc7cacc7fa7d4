/*
 * Keeps a file's records as parallel arrays, split into chunks that several images may share. Rows
 * come in through Append, Insert and Replace and leave through Erase, each of which gets a private
 * chunk from Mutable before writing. The searches and sums turn a condition into a test once per
 * chunk and then run over the plain arrays. The start index of each chunk, the row total and the
 * arrays within a chunk must agree with each other, so a change in the number of rows or chunks
 * has to be followed through in all of them.
 */
#include "store/record_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {
// NaN is not equal even to itself, so a missing number is found with std::isnan and not by
// comparing with this constant.
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

RecordImage::RecordImage(const Layout& layout) : layout_(layout)
{
    for (int i = 0; i < layout.size(); ++i) {
        // Inserting a name again replaces its index, so if two fields share a name, the later one
        // is found.
        columnOf_.insert(layout[i].name, i);
        Column column;
        column.type = layout[i].type;
        columns_.push_back(std::move(column));
    }
}

// The leading :: picks the free function; without it the call would resolve to this method and
// recurse without end.
qint32 RecordImage::PackDate(const QDate& date) { return ::PackDate(date); }

QDate RecordImage::UnpackDate(qint32 packed) { return ::UnpackDate(packed); }

// Needs at least one chunk and an index from 0 to below Count(); nothing is checked here.
std::pair<size_t, size_t> RecordImage::Locate(qint64 index) const
{
    // The first start above the index belongs to the chunk after the wanted one. With starts 0,
    // 4096 and 8192, index 5000 stops at 8192, which gives chunk 1 and offset 904.
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), index);
    const auto chunk = size_t(next - starts_.begin()) - 1;
    return {chunk, size_t(index - starts_[chunk])};
}

qint64 RecordImage::RowId(qint64 index) const
{
    const auto [chunk, at] = Locate(index);
    return chunks_[chunk]->rowIds[at];
}

qint64 RecordImage::LowerBound(qint64 rowId) const
{
    // Row ids ascend through the chunks, so the first chunk whose last row id is not smaller holds it.
    const auto chunk = std::lower_bound(chunks_.begin(), chunks_.end(), rowId,
                                        [](const auto& c, qint64 id) { return c->rowIds.back() < id; });
    // Every row id is smaller, so the row would go after the last record.
    if (chunk == chunks_.end())
        return count_;
    const std::vector<qint64>& ids = (*chunk)->rowIds;
    return starts_[size_t(chunk - chunks_.begin())] + (std::lower_bound(ids.begin(), ids.end(), rowId) - ids.begin());
}

qint64 RecordImage::IndexOf(qint64 rowId) const
{
    const qint64 index = LowerBound(rowId);
    // LowerBound may answer Count(), where there is no row to read, so the range is tested before
    // RowId is called.
    return index < Count() && RowId(index) == rowId ? index : -1;
}

// For a text column the caller must know that it is held: after Release the list of texts is empty
// and an id has nothing to point to.
FieldValue RecordImage::Value(qint64 index, int column) const
{
    const auto [chunk, at] = Locate(index);
    const ChunkColumn& values = chunks_[chunk]->columns[size_t(column)];
    const Column& c = columns_[size_t(column)];
    switch (c.type) {
    case FieldType::Number: {
        const double number = values.numbers[at];
        return std::isnan(number) ? FieldValue() : FieldValue(number);
    }
    case FieldType::Date: {
        const qint32 date = values.dates[at];
        return date == kNoDate ? FieldValue() : FieldValue(UnpackDate(date));
    }
    case FieldType::Text:
        break;
    }
    const quint32 id = values.textIds[at];
    return id == kNoText ? FieldValue() : FieldValue(c.texts[qsizetype(id)]);
}

std::span<const double> RecordImage::Numbers(int run, int column) const
{
    // The -1 that ColumnOf gives for an unknown field is accepted and yields an empty span.
    if (column < 0 || columns_[size_t(column)].type != FieldType::Number)
        return {};
    return chunks_[size_t(run)]->columns[size_t(column)].numbers;
}

std::span<const qint32> RecordImage::Dates(int run, int column) const
{
    if (column < 0 || columns_[size_t(column)].type != FieldType::Date)
        return {};
    return chunks_[size_t(run)]->columns[size_t(column)].dates;
}

std::span<const quint32> RecordImage::TextIds(int run, int column) const
{
    // The held test cannot be left to the array being empty, because a chunk shared with another
    // image may still carry ids after this image has released the column.
    if (column < 0 || columns_[size_t(column)].type != FieldType::Text || !columns_[size_t(column)].held)
        return {};
    return chunks_[size_t(run)]->columns[size_t(column)].textIds;
}

// Sharing chunks between images works only if rows are written through the reference returned
// here. Call it before the first write, as Append, Insert, Replace and Erase do.
RecordImage::Chunk& RecordImage::Mutable(size_t chunk)
{
    // A chunk another image shares is copied before it changes.
    if (chunks_[chunk].use_count() > 1)
        chunks_[chunk] = std::make_shared<Chunk>(*chunks_[chunk]);
    Chunk& mine = *chunks_[chunk];
    // Ids of a text column released while the chunk was shared are no longer of use here.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (!columns_[i].held && !mine.columns[i].textIds.empty())
            mine.columns[i].textIds = {};
    return mine;
}

RecordImage::Chunk RecordImage::NewChunk() const
{
    Chunk chunk;
    chunk.columns.resize(columns_.size());
    return chunk;
}

// Recomputes the starts from the given chunk on, relying on the earlier ones being right. Chunks
// of 4096, 3000 and 10 rows start at 0, 4096 and 7096.
void RecordImage::Renumber(size_t fromChunk)
{
    starts_.resize(chunks_.size());
    for (size_t k = fromChunk; k < chunks_.size(); ++k)
        starts_[k] = k == 0 ? 0 : starts_[k - 1] + qint64(chunks_[k - 1]->Size());
}

// Gives up a text column in this image for good: nothing here sets held again. Numbers and dates
// are unaffected.
void RecordImage::Release(size_t column)
{
    Column& c = columns_[column];
    c.held = false;
    c.texts.clear();
    c.idOfText.clear();
    // Chunks shared with another image keep their ids for it; Mutable drops them here later.
    for (auto& chunk : chunks_)
        if (chunk.use_count() == 1)
            chunk->columns[column].textIds = {};
}

// Writes over a place that must already exist in the column's array. The chunk must come from
// Mutable.
void RecordImage::Set(size_t column, Chunk& chunk, size_t at, const FieldValue& value)
{
    Column& c = columns_[column];
    ChunkColumn& values = chunk.columns[column];
    switch (c.type) {
    case FieldType::Number:
        // A value of any other type is stored as no number and so reads back as an empty value.
        values.numbers[at] = std::holds_alternative<double>(value) ? std::get<double>(value) : kNoNumber;
        return;
    case FieldType::Date:
        values.dates[at] = PackDate(AsDate(value));
        return;
    case FieldType::Text:
        break;
    }
    if (!c.held)
        return;
    const QString* text = std::get_if<QString>(&value);
    if (!text) {
        values.textIds[at] = kNoText;
        return;
    }
    const quint32 id = TextIdOf(int(column), *text);
    // Asked again because TextIdOf may just have released the column, which empties this chunk's
    // ids and leaves no place to write to.
    if (c.held)
        values.textIds[at] = id;
}

// An id is the text's position in the column's list. Texts are appended and not removed one by
// one, so ids in chunks shared by two images mean the same text in both.
quint32 RecordImage::TextIdOf(int column, const QString& text)
{
    Column& c = columns_[size_t(column)];
    if (!c.held)
        return kNoText;
    auto found = c.idOfText.constFind(text);
    if (found == c.idOfText.cend()) {
        // The limit counts each text the column has met, including those no record uses after a
        // Replace or Erase. Ids run from 0 to 4095, and the next new text releases the column.
        if (c.texts.size() >= kMaxDistinctTexts) {
            Release(size_t(column));
            return kNoText;
        }
        // The id is taken from the size before the append, which is the position the text is about
        // to get.
        found = c.idOfText.insert(text, quint32(c.texts.size()));
        c.texts.append(text);
    }
    return *found;
}

void RecordImage::Append(qint64 rowId, std::span<const LoadedValue> values)
{
    // Insert can leave a last chunk with more than kChunkRows rows, hence the test for at least
    // that many.
    if (chunks_.empty() || chunks_.back()->Size() >= kChunkRows) {
        chunks_.push_back(std::make_shared<Chunk>(NewChunk()));
        // Only a new chunk needs a start; adding rows to the last chunk moves no other.
        Renumber(chunks_.size() - 1);
    }
    Chunk& target = Mutable(chunks_.size() - 1);
    target.rowIds.push_back(rowId);
    for (size_t i = 0; i < columns_.size(); ++i) {
        ChunkColumn& column = target.columns[i];
        switch (columns_[i].type) {
        case FieldType::Number:
            column.numbers.push_back(values[i].number);
            break;
        case FieldType::Date:
            column.dates.push_back(values[i].date);
            break;
        case FieldType::Text:
            // A column may be released while a file is being loaded; from then on its ids are
            // skipped and its arrays stay empty.
            if (columns_[i].held)
                column.textIds.push_back(values[i].textId);
            break;
        }
    }
    ++count_;
}

// Writes to the chunk directly, so the caller must have made it private through Mutable, and must
// call Renumber afterwards.
void RecordImage::Split(size_t chunk)
{
    Chunk& whole = *chunks_[chunk];
    // Taken before the row ids are moved, since Size() counts them and would shrink halfway
    // through. A chunk of 8193 rows keeps 4096 and hands on 4097.
    const auto half = qsizetype(whole.Size() / 2);
    auto tail = std::make_shared<Chunk>(NewChunk());
    const auto moveTail = [half](auto& from, auto& to) {
        // Arrays the column's type does not use are empty and are passed over; those in use are as
        // long as the row ids.
        if (qsizetype(from.size()) > half) {
            to.assign(from.begin() + half, from.end());
            from.erase(from.begin() + half, from.end());
        }
    };
    moveTail(whole.rowIds, tail->rowIds);
    for (size_t i = 0; i < columns_.size(); ++i) {
        moveTail(whole.columns[i].numbers, tail->columns[i].numbers);
        moveTail(whole.columns[i].dates, tail->columns[i].dates);
        moveTail(whole.columns[i].textIds, tail->columns[i].textIds);
    }
    chunks_.insert(chunks_.begin() + qsizetype(chunk) + 1, std::move(tail));
}

void RecordImage::Insert(qint64 index, qint64 rowId, const FieldValues& values)
{
    size_t chunk = 0;
    size_t at = 0;
    if (chunks_.empty() || (index == count_ && chunks_.back()->Size() >= kChunkRows)) {
        // Records added at the end fill chunks one after another.
        chunks_.push_back(std::make_shared<Chunk>(NewChunk()));
        chunk = chunks_.size() - 1;
    } else if (index == count_) {
        chunk = chunks_.size() - 1;
        at = chunks_.back()->Size();
    } else {
        // A row in the middle goes into the chunk of the record now at that index and pushes that
        // record back by one.
        std::tie(chunk, at) = Locate(index);
    }
    Chunk& target = Mutable(chunk);
    const auto position = qsizetype(at);
    target.rowIds.insert(target.rowIds.begin() + position, rowId);
    for (size_t i = 0; i < columns_.size(); ++i) {
        // Each array first grows by an empty place, so that it lines up with the row ids, and Set
        // then fills it. If Set releases the column, the place goes with the rest of its ids.
        ChunkColumn& column = target.columns[i];
        if (columns_[i].type == FieldType::Number)
            column.numbers.insert(column.numbers.begin() + position, kNoNumber);
        else if (columns_[i].type == FieldType::Date)
            column.dates.insert(column.dates.begin() + position, kNoDate);
        else if (columns_[i].held)
            column.textIds.insert(column.textIds.begin() + position, kNoText);
        Set(i, target, at, values.value(qsizetype(i)));
    }
    ++count_;
    // Chunks may grow to twice the usual size, so that inserts in the middle do not split one each
    // time.
    if (target.Size() > 2 * kChunkRows)
        Split(chunk);
    // Starting at the changed chunk also covers a chunk added at the end or by Split.
    Renumber(chunk);
}

void RecordImage::Replace(qint64 index, const FieldValues& values)
{
    const auto [chunk, at] = Locate(index);
    // The row id and the number of rows stay as they are, so no start has to be recomputed.
    Chunk& target = Mutable(chunk);
    for (size_t i = 0; i < columns_.size(); ++i)
        Set(i, target, at, values.value(qsizetype(i)));
}

namespace {

// Moves the kept runs between the erased indexes (ascending, within the vector) down in one pass.
template <typename T> void EraseAt(std::vector<T>& values, const std::vector<size_t>& indexes)
{
    // Lets Erase pass the arrays a column does not use, which are empty.
    if (values.empty() || indexes.empty())
        return;
    auto out = values.begin() + qsizetype(indexes.front());
    // For a b c d e without indexes 1 and 3, c moves to place 1 and e to place 2, and the tail
    // from place 3 is cut off.
    for (size_t k = 0; k < indexes.size(); ++k) {
        const auto from = values.begin() + qsizetype(indexes[k]) + 1;
        const auto to = k + 1 < indexes.size() ? values.begin() + qsizetype(indexes[k + 1]) : values.end();
        out = std::move(from, to, out);
    }
    values.erase(out, values.end());
}

} // namespace

void RecordImage::Erase(const std::vector<qint64>& indexes)
{
    if (indexes.empty())
        return;
    // Chunks before this one keep their rows and starts, so the clean-up below begins here.
    const size_t firstChunk = Locate(indexes.front()).first;
    for (size_t k = 0; k < indexes.size();) {
        const size_t chunk = Locate(indexes[k]).first;
        // Indexes are gathered per chunk, so each chunk is compacted once. With chunks starting at
        // 0 and 4096, indexes 4094, 4097 and 4100 become offset 4094 in the first and offsets 1
        // and 4 in the second.
        const qint64 end = starts_[chunk] + qint64(chunks_[chunk]->Size());
        std::vector<size_t> local;
        for (; k < indexes.size() && indexes[k] < end; ++k)
            local.push_back(size_t(indexes[k] - starts_[chunk]));
        Chunk& target = Mutable(chunk);
        EraseAt(target.rowIds, local);
        for (size_t i = 0; i < columns_.size(); ++i) {
            EraseAt(target.columns[i].numbers, local);
            EraseAt(target.columns[i].dates, local);
            if (columns_[i].held)
                EraseAt(target.columns[i].textIds, local);
        }
    }
    count_ -= qint64(indexes.size());
    // Emptied chunks stay until all indexes are done, because Locate still works with the old
    // starts and chunk numbers. They must go then, as LowerBound reads the last row id of the
    // chunks it looks at.
    chunks_.erase(std::remove_if(chunks_.begin() + qsizetype(firstChunk), chunks_.end(),
                                 [](const auto& chunk) { return chunk->Size() == 0; }),
                  chunks_.end());
    Renumber(firstChunk);
}

bool RecordImage::CanEvaluate(const RecordCondition& condition) const
{
    if (condition.kind() != RecordCondition::Kind::TextEquals)
        return true;
    const int column = ColumnOf(condition.field());
    // Only a text comparison needs ids. For an unknown field or one of another type, WithTest
    // answers without reading an array.
    return column < 0 || columns_[size_t(column)].type != FieldType::Text || columns_[size_t(column)].held;
}

namespace {

// The condition as a maker of per-chunk tests: given a chunk, a test of one index within it.
template <typename Columns, typename Use>
auto WithTest(const RecordCondition& condition, int column, const Columns& columns, Use&& use)
{
    using Kind = RecordCondition::Kind;
    // The use callback is a template call, so each kind of condition gets its own loop with the
    // test built in, and the kind is not looked at again for each row.
    const auto never = [](const auto&) { return [](size_t) { return false; }; };
    const auto always = [](const auto&) { return [](size_t) { return true; }; };
    // A field of another type reads as no date and as the empty text, as Read would give it.
    const bool isDate = column >= 0 && columns[size_t(column)].type == FieldType::Date;
    const bool isText = column >= 0 && columns[size_t(column)].type == FieldType::Text;
    if (!isDate && (condition.kind() == Kind::DateInMonth || condition.kind() == Kind::DateInYear))
        return use(never);
    if (!isDate && condition.kind() == Kind::DateMissing)
        return use(always);
    if (!isText && condition.kind() == Kind::TextEquals)
        return condition.text().isEmpty() ? use(always) : use(never);
    // For an unknown field this is -1 turned into a huge number. The cases that index with it were
    // answered above for such a field; All and Nothing ignore it.
    const auto c = size_t(column);
    switch (condition.kind()) {
    case Kind::All:
        return use(always);
    case Kind::Nothing:
        return use(never);
    case Kind::DateInMonth: {
        // Dropping the last two digits of a yyyymmdd date leaves year and month: 20240315 / 100 is
        // 202403, the key for March 2024.
        const qint32 key = condition.year() * 100 + condition.month();
        return use([c, key](const auto& chunk) {
            const qint32* dates = chunk.columns[c].dates.data();
            return [dates, key](size_t i) { return dates[i] != 0 && dates[i] / 100 == key; };
        });
    }
    case Kind::DateInYear: {
        const qint32 key = condition.year();
        return use([c, key](const auto& chunk) {
            const qint32* dates = chunk.columns[c].dates.data();
            return [dates, key](size_t i) { return dates[i] != RecordImage::kNoDate && PackedYear(dates[i]) == key; };
        });
    }
    case Kind::DateMissing:
        return use([c](const auto& chunk) {
            const qint32* dates = chunk.columns[c].dates.data();
            return [dates](size_t i) { return dates[i] == RecordImage::kNoDate; };
        });
    case Kind::TextEquals:
        break;
    }
    // A text the column has never met gives kNoTextId, which is also the mark for no value. The
    // test therefore rules it out first, or a search for an unknown text would match each record
    // without one.
    const quint32 target = columns[c].idOfText.value(condition.text(), RecordImage::kNoTextId);
    // A search for the empty text matches records that store an empty text and also those with no
    // value.
    const bool emptyTarget = condition.text().isEmpty();
    return use([c, target, emptyTarget](const auto& chunk) {
        const quint32* ids = chunk.columns[c].textIds.data();
        return [ids, target, emptyTarget](size_t i) {
            return (target != RecordImage::kNoTextId && ids[i] == target) ||
                   (emptyTarget && ids[i] == RecordImage::kNoTextId);
        };
    });
}

} // namespace

template <typename Tests> qint64 RecordImage::FindIn(qint64 from, const Tests& tests) const
{
    if (from >= count_)
        return -1;
    auto [first, at] = Locate(std::max<qint64>(from, 0));
    // Only the first chunk is entered part way; the offset is set back to 0 for those after it.
    for (size_t k = first; k < chunks_.size(); ++k, at = 0) {
        const Chunk& chunk = *chunks_[k];
        const auto test = tests(chunk);
        for (size_t i = at; i < chunk.Size(); ++i)
            if (test(i))
                return starts_[k] + qint64(i);
    }
    return -1;
}

template <typename Tests> double RecordImage::SumIf(int numberColumn, const Tests& tests) const
{
    // Added in record order, exactly as a pass over the records would.
    double sum = 0.0;
    for (const auto& chunk : chunks_) {
        const auto test = tests(*chunk);
        const std::vector<double>& numbers = chunk->columns[size_t(numberColumn)].numbers;
        // A single NaN would make the whole sum NaN, so a record without a number adds 0.
        for (size_t i = 0; i < numbers.size(); ++i)
            if (test(i))
                sum += std::isnan(numbers[i]) ? 0.0 : numbers[i];
    }
    return sum;
}

qint64 RecordImage::Find(const RecordCondition& condition, qint64 from) const
{
    return WithTest(condition, ColumnOf(condition.field()), columns_,
                    [&](const auto& tests) { return FindIn(from, tests); });
}

double RecordImage::Sum(int numberColumn, const RecordCondition& condition) const
{
    if (numberColumn < 0 || columns_[size_t(numberColumn)].type != FieldType::Number)
        return 0.0;
    return WithTest(condition, ColumnOf(condition.field()), columns_,
                    [&](const auto& tests) { return SumIf(numberColumn, tests); });
}

// Both spans look into buffers that are filled again after each call, so the visitor must use or
// copy them before it returns. It is not called when no record matches.
void RecordImage::VisitNumbers(int numberColumn, const RecordCondition& condition, const NumbersVisit& visit) const
{
    if (numberColumn < 0 || columns_[size_t(numberColumn)].type != FieldType::Number)
        return;
    WithTest(condition, ColumnOf(condition.field()), columns_, [&](const auto& tests) {
        constexpr size_t kBatch = 1024;
        std::array<qint64, kBatch> indexes{};
        std::array<double, kBatch> batch{};
        size_t filled = 0;
        qint64 chunkStart = 0;
        for (const auto& chunk : chunks_) {
            const auto test = tests(*chunk);
            const std::vector<double>& numbers = chunk->columns[size_t(numberColumn)].numbers;
            for (size_t i = 0; i < numbers.size(); ++i) {
                if (!test(i))
                    continue;
                // The index counts through the whole image and not within the chunk, since one
                // batch may span several chunks.
                indexes[filled] = chunkStart + qint64(i);
                batch[filled] = std::isnan(numbers[i]) ? 0.0 : numbers[i];
                if (++filled == kBatch) {
                    visit(indexes, batch);
                    filled = 0;
                }
            }
            chunkStart += qint64(numbers.size());
        }
        // Hands over the last, partly filled batch: 2500 matches arrive as 1024, 1024 and 452.
        if (filled > 0)
            visit(std::span(indexes).first(filled), std::span(batch).first(filled));
    });
}

// A record without a number counts as 0, so -3 and a missing value give 0, while -3 and -5 give
// -3. An image without records gives 0 as well, not the infinity the search starts from.
double RecordImage::Maximum(int numberColumn) const
{
    if (numberColumn < 0 || columns_[size_t(numberColumn)].type != FieldType::Number || count_ == 0)
        return 0.0;
    double maximum = -std::numeric_limits<double>::infinity();
    for (const auto& chunk : chunks_)
        for (const double number : chunk->columns[size_t(numberColumn)].numbers)
            maximum = std::max(maximum, std::isnan(number) ? 0.0 : number);
    return maximum;
}
