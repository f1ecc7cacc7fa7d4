/*
 * Decodes PostgreSQL's binary COPY data, one piece per call, into rows handed to a sink, and turns
 * text-form values into fields. Take checks the header on the first piece, then reads a row or the
 * trailer; BigInt and Value decode the columns through Reader, which walks the piece's bytes.
 * Whether the header and the trailer have come is kept between calls, so the pieces must arrive in
 * order and one object serves one COPY.
 */
#include "sync/copy_rows.h"

#include <QDate>
#include <QString>

#include <cmath>
#include <cstring>

#include "server/copy_format.h"

namespace {

// The literal's own closing zero is the signature's eleventh byte, so comparing 11 bytes covers it
// too.
const char kSignature[] = "PGCOPY\n\377\r\n";
constexpr int kSignatureSize = 11;

// Big-endian reads with bounds, over one piece of COPY data.
class Reader {
public:
    Reader(const char* data, int size) : data_(reinterpret_cast<const uchar*>(data)), size_(size) {}
    // A negative count is refused, so a length taken from the data can be passed here as it is.
    bool Has(int count) const { return count >= 0 && size_ - at_ >= count; }
    // Checks no bounds: the caller must have asked Has first. The bytes 01 02 give (1 << 8) | 2 =
    // 258.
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

// An empty optional means damaged data; a monostate inside it means a field without a value.
std::optional<CopiedValue> Value(Reader& row, FieldType type)
{
    if (!row.Has(4))
        return std::nullopt;
    const int size = row.Int32();
    // A length of -1 marks NULL and no bytes follow it; other negative lengths fail in Has below.
    if (size == -1)
        return CopiedValue(std::monostate());
    if (!row.Has(size))
        return std::nullopt;
    const CopiedField field{row.Here(), size};
    row.Skip(size);
    // Decoded as a pull decodes them, so the cache holds the same values as a pulled file.
    switch (type) {
    case FieldType::Number:
        // NaN and the infinities are no amount of ours.
        if (const std::optional<CopiedNumber> number = NumberOf(field); number && std::isfinite(number->value))
            return CopiedValue(number->value);
        return std::nullopt;
    case FieldType::Date:
        if (const std::optional<QDate> date = DateOf(field))
            return date->isValid() ? CopiedValue(*date) : CopiedValue(std::monostate());
        return std::nullopt;
    case FieldType::Text:
        break;
    }
    return CopiedValue(QByteArrayView(field.data, size));
}

// The 12 bytes are a 4-byte length, which must be 8, and the number itself. A NULL has length -1
// and so is refused.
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
        // Past the signature come 4 bytes of flags, not looked at, then the length of an extension
        // area that is skipped whole.
        row.Skip(kSignatureSize + 4);
        const int extension = row.Int32();
        if (!row.Has(extension))
            return Damaged();
        row.Skip(extension);
        // There is no return here: the same piece goes on with the first row, or with the trailer
        // when the table is empty.
        started_ = true;
    }
    if (!row.Has(2) || ended_)
        return Damaged();
    const int fields = row.Int16();
    // A field count of -1 is the trailer. Bytes after it are damage, and so is a further piece
    // once it has come.
    if (fields == -1) {
        ended_ = row.AtEnd();
        return ended_ ? Outcome<>() : Damaged();
    }
    // The id and version stand before the layout's fields: a layout of 3 fields needs a count of
    // 5.
    if (fields != 2 + layout_.size())
        return Damaged();
    const std::optional<qint64> id = BigInt(row);
    const std::optional<qint64> version = BigInt(row);
    if (!id || !version || *id <= 0)
        return Damaged();
    // The vector is reused from row to row, which is why a record is valid only during the sink's
    // call.
    values_.clear();
    for (const Field& field : layout_) {
        std::optional<CopiedValue> value = Value(row, field.type);
        if (!value)
            return Damaged();
        values_.push_back(*value);
    }
    if (!row.AtEnd())
        return Damaged();
    return sink_(CopiedRecord{*id, *version, values_});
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
