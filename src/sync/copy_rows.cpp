#include "sync/copy_rows.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace {

const char kSignature[] = "PGCOPY\n\377\r\n";
constexpr int kSignatureSize = 11;
// numeric's sign words; anything else (NaN, infinities) is no amount of ours.
constexpr quint16 kPositive = 0x0000;
constexpr quint16 kNegative = 0x4000;
// Day 0 of PostgreSQL's dates.
const qint64 kEpochJulian = QDate(2000, 1, 1).toJulianDay();

// Big-endian reads with bounds, over one piece of COPY data.
class Reader {
public:
    Reader(const char* data, int size) : data_(reinterpret_cast<const uchar*>(data)), size_(size) {}
    bool Has(int count) const { return count >= 0 && size_ - at_ >= count; }
    quint64 Unsigned(int bytes)
    {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data_[at_++];
        return value;
    }
    qint32 Int32() { return qint32(quint32(Unsigned(4))); }
    qint16 Int16() { return qint16(quint16(Unsigned(2))); }
    qint64 Int64() { return qint64(Unsigned(8)); }
    const char* Here() const { return reinterpret_cast<const char*>(data_ + at_); }
    void Skip(int count) { at_ += count; }
    bool AtEnd() const { return at_ == size_; }

private:
    const uchar* data_;
    int size_;
    int at_ = 0;
};

FailureReason Damaged() { return FailureReason{QStringLiteral("家庭服务器送来的数据不完整")}; }

std::optional<double> Numeric(Reader field, int size)
{
    if (size < 8)
        return std::nullopt;
    const int digits = quint16(field.Int16());
    const int weight = field.Int16();
    const quint16 sign = quint16(field.Int16());
    field.Skip(2); // display scale
    if ((sign != kPositive && sign != kNegative) || size != 8 + 2 * digits)
        return std::nullopt;
    // Base-10000 digits, the first of weight `weight`, written out as decimal text and read as
    // the text form would be (correctly rounded), so the cache holds the same double as a
    // pulled file.
    std::string text;
    text.reserve(size_t(4 * (std::max(digits, weight + 1) + std::max(0, -weight)) + 3));
    const auto appendGroup = [&text](int group) {
        for (const int power : {1000, 100, 10, 1})
            text.push_back(char('0' + group / power % 10));
    };
    std::vector<int> words(static_cast<size_t>(digits));
    for (int& word : words)
        word = quint16(field.Int16());
    const auto word = [&words](int i) { return i >= 0 && i < int(words.size()) ? words[size_t(i)] : 0; };
    text.push_back('0');
    for (int i = 0; i <= weight; ++i)
        appendGroup(word(i));
    text.push_back('.');
    for (int i = weight + 1; i < std::max(digits, weight + 1); ++i)
        appendGroup(word(i));
    text.push_back('0');
    double value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return std::nullopt;
    return sign == kNegative ? -value : value;
}

std::optional<FieldValue> Value(Reader& row, FieldType type)
{
    if (!row.Has(4))
        return std::nullopt;
    const int size = row.Int32();
    if (size == -1)
        return FieldValue(std::monostate());
    if (!row.Has(size))
        return std::nullopt;
    Reader field(row.Here(), size);
    row.Skip(size);
    switch (type) {
    case FieldType::Number:
        if (const std::optional<double> number = Numeric(field, size))
            return FieldValue(*number);
        return std::nullopt;
    case FieldType::Date:
        if (size != 4)
            return std::nullopt;
        if (const QDate date = QDate::fromJulianDay(kEpochJulian + field.Int32()); date.isValid())
            return FieldValue(date);
        return FieldValue(std::monostate());
    case FieldType::Text:
        break;
    }
    return FieldValue(QString::fromUtf8(field.Here(), size));
}

std::optional<qint64> BigInt(Reader& row)
{
    if (!row.Has(12) || row.Int32() != 8)
        return std::nullopt;
    return row.Int64();
}

} // namespace

Outcome<> BinaryCopyRows::Take(const char* data, int size)
{
    Reader row(data, size);
    if (!started_) {
        if (!row.Has(kSignatureSize + 8) || std::memcmp(data, kSignature, kSignatureSize) != 0)
            return Damaged();
        row.Skip(kSignatureSize + 4);
        const int extension = row.Int32();
        if (!row.Has(extension))
            return Damaged();
        row.Skip(extension);
        started_ = true;
    }
    if (!row.Has(2) || ended_)
        return Damaged();
    const int fields = row.Int16();
    if (fields == -1) {
        ended_ = row.AtEnd();
        return ended_ ? Outcome<>() : Damaged();
    }
    if (fields != 2 + layout_.size())
        return Damaged();
    ServerRow taken;
    const std::optional<qint64> id = BigInt(row);
    const std::optional<qint64> version = BigInt(row);
    if (!id || !version || *id <= 0)
        return Damaged();
    taken.id = *id;
    taken.version = *version;
    for (const Field& field : layout_) {
        std::optional<FieldValue> value = Value(row, field.type);
        if (!value)
            return Damaged();
        taken.values.append(std::move(*value));
    }
    if (!row.AtEnd())
        return Damaged();
    rows_.push_back(std::move(taken));
    return {};
}

FieldValue FieldFromText(const std::optional<QString>& text, FieldType type)
{
    if (!text)
        return std::monostate();
    switch (type) {
    case FieldType::Number:
        return text->toDouble();
    case FieldType::Date: {
        const QDate date = QDate::fromString(*text, Qt::ISODate);
        return date.isValid() ? FieldValue(date) : FieldValue(std::monostate());
    }
    case FieldType::Text:
        break;
    }
    return *text;
}
