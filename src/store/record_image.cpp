#include "store/record_image.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

RecordImage::RecordImage(const Layout& layout) : layout_(layout)
{
    for (int i = 0; i < layout.size(); ++i) {
        columnOf_.insert(layout[i].name, i);
        Column column;
        column.type = layout[i].type;
        columns_.push_back(std::move(column));
    }
}

qint32 RecordImage::PackDate(const QDate& date)
{
    if (!date.isValid() || date.year() < 1)
        return kNoDate;
    return date.year() * 10000 + date.month() * 100 + date.day();
}

QDate RecordImage::UnpackDate(qint32 packed)
{
    if (packed == kNoDate)
        return {};
    return QDate(packed / 10000, packed / 100 % 100, packed % 100);
}

qint64 RecordImage::LowerBound(qint64 rowId) const
{
    return std::lower_bound(rowIds_.begin(), rowIds_.end(), rowId) - rowIds_.begin();
}

qint64 RecordImage::IndexOf(qint64 rowId) const
{
    const qint64 index = LowerBound(rowId);
    return index < Count() && rowIds_[size_t(index)] == rowId ? index : -1;
}

FieldValue RecordImage::Value(qint64 index, int column) const
{
    const Column& c = columns_[size_t(column)];
    switch (c.type) {
    case FieldType::Number: {
        const double number = c.numbers[size_t(index)];
        return std::isnan(number) ? FieldValue() : FieldValue(number);
    }
    case FieldType::Date: {
        const qint32 date = c.dates[size_t(index)];
        return date == kNoDate ? FieldValue() : FieldValue(UnpackDate(date));
    }
    case FieldType::Text:
        break;
    }
    const quint32 id = c.textIds[size_t(index)];
    return id == kNoText ? FieldValue() : FieldValue(c.texts[qsizetype(id)]);
}

void RecordImage::Release(Column& column)
{
    column.held = false;
    column.textIds = {};
    column.texts.clear();
    column.idOfText.clear();
}

void RecordImage::Set(Column& column, size_t index, const FieldValue& value)
{
    switch (column.type) {
    case FieldType::Number:
        column.numbers[index] = std::holds_alternative<double>(value) ? std::get<double>(value) : kNoNumber;
        return;
    case FieldType::Date:
        column.dates[index] = PackDate(AsDate(value));
        return;
    case FieldType::Text:
        break;
    }
    if (!column.held)
        return;
    const QString* text = std::get_if<QString>(&value);
    if (!text) {
        column.textIds[index] = kNoText;
        return;
    }
    auto found = column.idOfText.constFind(*text);
    if (found == column.idOfText.cend()) {
        if (column.texts.size() >= kMaxDistinctTexts) {
            Release(column);
            return;
        }
        found = column.idOfText.insert(*text, quint32(column.texts.size()));
        column.texts.append(*text);
    }
    column.textIds[index] = *found;
}

void RecordImage::Insert(qint64 index, qint64 rowId, const FieldValues& values)
{
    const auto at = size_t(index);
    rowIds_.insert(rowIds_.begin() + qsizetype(at), rowId);
    for (size_t i = 0; i < columns_.size(); ++i) {
        Column& column = columns_[i];
        if (column.type == FieldType::Number)
            column.numbers.insert(column.numbers.begin() + qsizetype(at), kNoNumber);
        else if (column.type == FieldType::Date)
            column.dates.insert(column.dates.begin() + qsizetype(at), kNoDate);
        else if (column.held)
            column.textIds.insert(column.textIds.begin() + qsizetype(at), kNoText);
        Set(column, at, values.value(qsizetype(i)));
    }
}

namespace {

// Moves the kept runs between the erased indexes down in one pass.
template <typename T> void EraseAt(std::vector<T>& values, const std::vector<qint64>& indexes)
{
    if (values.empty())
        return;
    auto out = values.begin() + indexes.front();
    for (size_t k = 0; k < indexes.size(); ++k) {
        const auto from = values.begin() + indexes[k] + 1;
        const auto to = k + 1 < indexes.size() ? values.begin() + indexes[k + 1] : values.end();
        out = std::move(from, to, out);
    }
    values.erase(out, values.end());
}

} // namespace

void RecordImage::Erase(const std::vector<qint64>& indexes)
{
    if (indexes.empty())
        return;
    EraseAt(rowIds_, indexes);
    for (Column& column : columns_) {
        EraseAt(column.numbers, indexes);
        EraseAt(column.dates, indexes);
        EraseAt(column.textIds, indexes);
    }
}

void RecordImage::Replace(qint64 index, const FieldValues& values)
{
    for (size_t i = 0; i < columns_.size(); ++i)
        Set(columns_[i], size_t(index), values.value(qsizetype(i)));
}

bool RecordImage::CanEvaluate(const RecordCondition& condition) const
{
    if (condition.kind() != RecordCondition::Kind::TextEquals)
        return true;
    const int column = ColumnOf(condition.field());
    return column < 0 || columns_[size_t(column)].type != FieldType::Text || columns_[size_t(column)].held;
}

template <typename Test> qint64 RecordImage::FindIn(qint64 from, Test&& test) const
{
    for (qint64 i = std::max<qint64>(from, 0); i < Count(); ++i)
        if (test(size_t(i)))
            return i;
    return -1;
}

template <typename Test> double RecordImage::SumIf(const std::vector<double>& numbers, Test&& test) const
{
    // Added in record order, exactly as a pass over the records would.
    double sum = 0.0;
    for (size_t i = 0; i < numbers.size(); ++i)
        if (test(i))
            sum += std::isnan(numbers[i]) ? 0.0 : numbers[i];
    return sum;
}

namespace {

// The condition as a test of one record index, handed to `use`.
template <typename Columns, typename Use>
auto WithTest(const RecordCondition& condition, int column, const Columns& columns, Use&& use)
{
    using Kind = RecordCondition::Kind;
    const auto never = [](size_t) { return false; };
    const auto always = [](size_t) { return true; };
    // A field of another type reads as no date and as the empty text, as Read would give it.
    const bool isDate = column >= 0 && columns[size_t(column)].type == FieldType::Date;
    const bool isText = column >= 0 && columns[size_t(column)].type == FieldType::Text;
    if (!isDate && (condition.kind() == Kind::DateInMonth || condition.kind() == Kind::DateInYear))
        return use(never);
    if (!isDate && condition.kind() == Kind::DateMissing)
        return use(always);
    if (!isText && condition.kind() == Kind::TextEquals)
        return condition.text().isEmpty() ? use(always) : use(never);
    switch (condition.kind()) {
    case Kind::All:
        return use(always);
    case Kind::Nothing:
        return use(never);
    case Kind::DateInMonth: {
        const auto& dates = columns[size_t(column)].dates;
        const qint32 key = condition.year() * 100 + condition.month();
        return use([&dates, key](size_t i) { return dates[i] != 0 && dates[i] / 100 == key; });
    }
    case Kind::DateInYear: {
        const auto& dates = columns[size_t(column)].dates;
        const qint32 key = condition.year();
        return use([&dates, key](size_t i) { return dates[i] != 0 && dates[i] / 10000 == key; });
    }
    case Kind::DateMissing: {
        const auto& dates = columns[size_t(column)].dates;
        return use([&dates](size_t i) { return dates[i] == 0; });
    }
    case Kind::TextEquals:
        break;
    }
    const auto& c = columns[size_t(column)];
    const quint32 target = c.idOfText.value(condition.text(), 0xFFFFFFFFu);
    const bool emptyTarget = condition.text().isEmpty();
    const auto& ids = c.textIds;
    return use([&ids, target, emptyTarget](size_t i) {
        return (target != 0xFFFFFFFFu && ids[i] == target) || (emptyTarget && ids[i] == 0xFFFFFFFFu);
    });
}

} // namespace

qint64 RecordImage::Find(const RecordCondition& condition, qint64 from) const
{
    return WithTest(condition, ColumnOf(condition.field()), columns_, [&](auto&& test) { return FindIn(from, test); });
}

double RecordImage::Sum(int numberColumn, const RecordCondition& condition) const
{
    if (numberColumn < 0 || columns_[size_t(numberColumn)].type != FieldType::Number)
        return 0.0;
    const auto& numbers = columns_[size_t(numberColumn)].numbers;
    return WithTest(condition, ColumnOf(condition.field()), columns_,
                    [&](auto&& test) { return SumIf(numbers, test); });
}

double RecordImage::Maximum(int numberColumn) const
{
    if (numberColumn < 0 || columns_[size_t(numberColumn)].type != FieldType::Number || rowIds_.empty())
        return 0.0;
    double maximum = -std::numeric_limits<double>::infinity();
    for (const double number : columns_[size_t(numberColumn)].numbers)
        maximum = std::max(maximum, std::isnan(number) ? 0.0 : number);
    return maximum;
}
