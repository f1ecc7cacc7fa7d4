/*
 * Writes and reads PostgreSQL's binary COPY stream and turns its single fields into values or
 * text. A stream is built by appending to one buffer: the header, then the rows, then the trailer.
 * In the other direction ScanBinaryCopy checks the header, walks the rows and hands each to a
 * callback as views into the received bytes, which NumberOf, DateOf, BigIntOf and TextFormOf can
 * then read. Integers are big-endian throughout. Amounts travel as numeric, in base-10000 digits;
 * NumberOf computes them directly where that is exact and otherwise goes through NumericText.
 */
#include "server/copy_format.h"

#include <QDate>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The length is given because the last of the eleven bytes is a NUL, where a constructor that
// measures the text itself would stop.
const QByteArray kBinarySignature("PGCOPY\n\377\r\n\0", 11);
// numeric's sign words.
constexpr quint16 kPositive = 0x0000;
constexpr quint16 kNegative = 0x4000;
constexpr quint16 kNotANumber = 0xC000;
constexpr quint16 kPlusInfinity = 0xD000;
constexpr quint16 kMinusInfinity = 0xF000;
// Day 0 of PostgreSQL's dates.
constexpr qint64 kEpochJulianDay = 2451545;
// Enough decimal digits for a double to read back as the same double.
constexpr int kSignificantDigits = 17;
// Integers below 2^53 and powers of ten up to 10^22 are exact doubles.
constexpr quint64 kExactWhole = quint64(1) << 53;
constexpr int kExactPowers = 22;
constexpr double kPowersOfTen[kExactPowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// T is named at each call because it decides how many bytes are written: a bare 0 would deduce int
// and take four bytes where a word needs two.
template <typename T> void Put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Rounds down, where plain division would round towards zero: -1 and -4 give -1, -5 gives -2. So
// the places 10^-1 to 10^-4 share one group.
int FloorDiv4(int exponent) { return exponent >= 0 ? exponent / 4 : -((-exponent + 3) / 4); }

// The double's 17 significant digits as numeric's base-10000 digits.
void AppendNumeric(QByteArray& out, double value)
{
    // NaN and the infinities carry no digits: the sign word alone tells them, and the field is
    // just the four header words, 8 bytes.
    if (!std::isfinite(value)) {
        const quint16 sign = std::isnan(value) ? kNotANumber : value > 0 ? kPlusInfinity : kMinusInfinity;
        Put<qint32>(out, 8);
        for (const quint16 word : {quint16(0), quint16(0), sign, quint16(0)})
            Put<quint16>(out, word);
        return;
    }
    // "d.dddddddddddddddde±XX": digit i stands for 10^(exponent - i).
    // As printf's "%.16e" writes it, without its cost.
    char text[40];
    *std::to_chars(text, text + sizeof text - 1, std::fabs(value), std::chars_format::scientific,
                   kSignificantDigits - 1)
         .ptr = '\0';
    // text[1] is the point, so digit i from 1 on stands at text[i + 1]; the 'e' is at index 18 and
    // the exponent's sign at 19, where atoi starts.
    int digits[kSignificantDigits];
    digits[0] = text[0] - '0';
    for (int i = 1; i < kSignificantDigits; ++i)
        digits[i] = text[i + 1] - '0';
    const int exponent = std::atoi(text + kSignificantDigits + 2);
    // Trailing zeros are dropped so that neither the groups nor the display scale count them. If
    // no digit is left the value is 0, and a negative zero loses its sign.
    int last = kSignificantDigits - 1;
    while (last >= 0 && digits[last] == 0)
        --last;
    if (last < 0) {
        Put<qint32>(out, 8);
        for (int word = 0; word < 4; ++word)
            Put<quint16>(out, 0);
        return;
    }
    // 12345.5 has the digits 123455 and exponent 4: weight is 1 and lowest is FloorDiv4(-1) = -1,
    // which makes three groups, 1, 2345 and 5000. The last 5 stands at 10^-1, the top place of its
    // group, hence times 1000. The display scale is 5 - 4 = 1.
    const int weight = FloorDiv4(exponent);
    const int lowest = FloorDiv4(exponent - last);
    std::vector<quint16> groups(size_t(weight - lowest + 1), 0);
    static constexpr int kPowers[] = {1, 10, 100, 1000};
    for (int i = 0; i <= last; ++i) {
        const int at = exponent - i;
        groups[size_t(weight - FloorDiv4(at))] += quint16(digits[i] * kPowers[at - 4 * FloorDiv4(at)]);
    }
    Put<qint32>(out, qint32(8 + 2 * groups.size()));
    Put<qint16>(out, qint16(groups.size()));
    Put<qint16>(out, qint16(weight));
    Put<quint16>(out, value < 0 ? kNegative : kPositive);
    Put<qint16>(out, qint16(std::max(0, last - exponent)));
    for (const quint16 group : groups)
        Put<quint16>(out, group);
}

// Reads big-endian integers off the data, remembering when it ran short.
class Reader final {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit Reader(const QByteArray& data) : data_(data) {}
    bool Short() const { return short_; }
    qsizetype Left() const { return data_.size() - at_; }
    template <typename T> T Take()
    {
        // Once short, the reader stays at the end and short_ is never cleared, so a caller may
        // take several values and ask Short() once before using them.
        if (Left() < qsizetype(sizeof(T))) {
            short_ = true;
            at_ = data_.size();
            return T{};
        }
        const T value = qFromBigEndian<T>(data_.constData() + at_);
        at_ += qsizetype(sizeof(T));
        return value;
    }
    // The next count bytes, in place; nullptr when the data runs short.
    const char* View(qsizetype count)
    {
        // A negative count, as a damaged length may hold, is treated as running short and never
        // moves the position back.
        if (count < 0 || Left() < count) {
            short_ = true;
            at_ = data_.size();
            return nullptr;
        }
        const char* bytes = data_.constData() + at_;
        at_ += count;
        return bytes;
    }

private:
    const QByteArray& data_;
    qsizetype at_ = 0;
    bool short_ = false;
};

// numeric's binary form: digit count, weight of the first base-10000 digit, sign, display scale,
// then the digits.
Outcome<QString> NumericText(const QByteArray& bytes)
{
    Reader reader(bytes);
    const qint16 digits = reader.Take<qint16>();
    const qint16 weight = reader.Take<qint16>();
    const quint16 sign = reader.Take<quint16>();
    const qint16 scale = reader.Take<qint16>();
    if (reader.Short() || digits < 0 || scale < 0)
        return FailureReason{QStringLiteral("数字的格式不对")};
    if (sign == kNotANumber)
        return QStringLiteral("NaN");
    if (sign == kPlusInfinity || sign == kMinusInfinity)
        return sign == kPlusInfinity ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (sign != kPositive && sign != kNegative)
        return FailureReason{QStringLiteral("数字的格式不对")};
    // Written digit by digit: a million amounts pass through here in a pull.
    QString text;
    text.reserve(4 * (digits + std::max(0, -weight)) + 3);
    if (sign == kNegative)
        text += u'-';
    // Only the first group before the point loses its leading zeros, and it keeps at least one
    // digit: 7 gives 7 there and 0007 elsewhere.
    const auto appendGroup = [&text](int group, bool leading) {
        const char16_t four[] = {char16_t(u'0' + group / 1000), char16_t(u'0' + group / 100 % 10),
                                 char16_t(u'0' + group / 10 % 10), char16_t(u'0' + group % 10)};
        int from = 0;
        while (leading && from < 3 && four[from] == u'0')
            ++from;
        text.append(reinterpret_cast<const QChar*>(four + from), 4 - from);
    };
    if (weight < 0)
        text += u'0';
    // Runs on to the units group even when fewer groups were sent: the single group 1 with weight
    // 1 gives 10000. Decimals come out in whole groups, so 1, 2345, 5000 with weight 1 reads
    // 12345.5000.
    for (int i = 0; i < digits || i <= weight; ++i) {
        // The point goes in once, before the first group below the units. With weight -2 and the
        // single group 5, one group of zeros is filled in first: 0.00000005.
        if (i == weight + 1 || (weight < 0 && i == 0)) {
            text += u'.';
            for (int zero = 0; zero < -1 - weight; ++zero)
                text += QStringLiteral("0000");
        }
        const qint16 digit = i < digits ? reader.Take<qint16>() : 0;
        if (reader.Short() || digit < 0 || digit > 9999)
            return FailureReason{QStringLiteral("数字的格式不对")};
        appendGroup(digit, i == 0 && weight >= 0);
    }
    return text;
}

Outcome<QString> DateText(const QByteArray& bytes)
{
    Reader reader(bytes);
    const qint32 days = reader.Take<qint32>();
    if (reader.Short() || reader.Left() != 0)
        return FailureReason{QStringLiteral("日期的格式不对")};
    // The two ends of the range stand for the infinite dates, so they are caught before any day
    // arithmetic.
    if (days == std::numeric_limits<qint32>::max())
        return QStringLiteral("infinity");
    if (days == std::numeric_limits<qint32>::min())
        return QStringLiteral("-infinity");
    const QDate date = QDate(2000, 1, 1).addDays(days);
    if (!date.isValid() || date.year() < 1)
        return QStringLiteral("BC");
    return date.toString(Qt::ISODate);
}

} // namespace

QByteArray CopyBinaryHeader()
{
    QByteArray out = kBinarySignature;
    Put<qint32>(out, 0); // flags
    Put<qint32>(out, 0); // no header extension
    return out;
}

// A row is its field count, then each field's byte length and bytes. Binary COPY converts nothing,
// so the receiving columns must take numeric, date and text as written here.
void AppendCopyBinaryRow(QByteArray& out, const FieldValues& values)
{
    Put<qint16>(out, qint16(values.size()));
    for (const FieldValue& value : values) {
        if (const double* number = std::get_if<double>(&value)) {
            AppendNumeric(out, *number);
        } else if (const QDate* date = std::get_if<QDate>(&value); date && date->isValid()) {
            Put<qint32>(out, 4);
            Put<qint32>(out, qint32(date->toJulianDay() - kEpochJulianDay));
        } else if (const QString* text = std::get_if<QString>(&value)) {
            const QByteArray bytes = text->toUtf8();
            Put<qint32>(out, qint32(bytes.size()));
            out.append(bytes);
        } else {
            // Length -1 is NULL. An invalid date ends up here too, while an empty text is sent
            // with length 0 and stays a text.
            Put<qint32>(out, -1);
        }
    }
}

// The -1 stands where the next row's field count would, which is how a reader knows the rows are
// over.
void AppendCopyBinaryTrailer(QByteArray& out) { Put<qint16>(out, -1); }

// The fields handed to take point into data, and the same row object is refilled each time, so
// take must copy what it keeps. A failure from take ends the scan and is returned. Damage found
// later does not undo the rows already handed over.
Outcome<> ScanBinaryCopy(const QByteArray& data, int fields, const std::function<Outcome<>(const CopiedRow&)>& take)
{
    const FailureReason damaged{QStringLiteral("服务器送来的数据格式不对")};
    if (!data.startsWith(kBinarySignature))
        return damaged;
    Reader reader(data);
    reader.View(kBinarySignature.size());
    reader.Take<qint32>(); // flags: no OIDs in ours
    // Skips the header extension by its own length. A header cut short shows at the first Short()
    // check in the loop.
    reader.View(reader.Take<qint32>());
    CopiedRow row(static_cast<size_t>(fields));
    while (true) {
        const qint16 count = reader.Take<qint16>();
        if (reader.Short())
            return damaged;
        if (count == -1)
            break;
        if (count != fields)
            return damaged;
        for (CopiedField& field : row) {
            field.size = reader.Take<qint32>();
            // NULL gets a null pointer and takes no bytes; lengths below -1 are refused just
            // after.
            field.data = field.size < 0 ? nullptr : reader.View(field.size);
            if (reader.Short() || field.size < -1)
                return damaged;
        }
        if (const Outcome<> taken = take(row); !taken)
            return taken;
    }
    return {};
}

std::optional<CopiedNumber> NumberOf(const CopiedField& field)
{
    // Also turns away NULL, whose size is -1, before its null pointer is read.
    if (field.size < 8)
        return std::nullopt;
    const auto word = [&field](int i) { return qFromBigEndian<quint16>(field.data + 2 * i); };
    const int digits = qint16(word(0));
    const int weight = qint16(word(1));
    const quint16 sign = word(2);
    // The length must match the digit count exactly, which keeps every group read below inside the
    // field.
    if (digits < 0 || field.size != 8 + 2 * digits)
        return std::nullopt;
    if (sign == kNotANumber)
        return CopiedNumber{std::numeric_limits<double>::quiet_NaN(), false};
    if (sign == kPlusInfinity || sign == kMinusInfinity)
        return CopiedNumber{sign == kPlusInfinity ? HUGE_VAL : -HUGE_VAL, false};
    if (sign != kPositive && sign != kNegative)
        return std::nullopt;
    // The groups as one integer while it stays exact in a double: then one multiplication or
    // division by an exact power of ten rounds as reading the text would.
    CopiedNumber number;
    quint64 whole = 0;
    bool exact = true;
    for (int i = 0; i < digits; ++i) {
        const quint16 group = word(4 + i);
        if (group > 9999)
            return std::nullopt;
        // Place -1 holds the first four decimals, so hundredths are whole when its last two digits
        // are 0: 12.34 has the group 3400 and passes, 12.345 has 3450 and does not.
        const int place = weight - i;
        if ((place == -1 && group % 100 != 0) || (place < -1 && group != 0))
            number.wholeFen = false;
        // Under this bound whole * 10000 + 9999 is still below 2^53. Once lost, exactness does not
        // come back.
        exact = exact && whole <= (kExactWhole - 10000) / 10000;
        whole = whole * 10000 + group;
    }
    // The power of ten of the last group: 12.34 comes as 12 and 3400 with weight 0, so whole is
    // 123400, the exponent is -4 and the division gives 12.34.
    const int exponent = 4 * (weight - digits + 1);
    if (whole == 0) {
        number.value = 0;
    } else if (exact && std::abs(exponent) <= kExactPowers) {
        number.value = exponent < 0 ? double(whole) / kPowersOfTen[-exponent] : double(whole) * kPowersOfTen[exponent];
    } else {
        const Outcome<QString> text = NumericText(QByteArray::fromRawData(field.data, field.size));
        if (!text)
            return std::nullopt;
        const QByteArray latin = text->toLatin1();
        if (std::from_chars(latin.constData(), latin.constData() + latin.size(), number.value).ec != std::errc())
            return std::nullopt;
        // The text already carried its minus sign, so this returns before the negation below.
        return number;
    }
    if (sign == kNegative)
        number.value = -number.value;
    return number;
}

// No value means the field is not a date's four bytes, NULL included; a null QDate means a date
// that is infinite or outside the years 1 to 9999.
std::optional<QDate> DateOf(const CopiedField& field)
{
    if (field.size != 4)
        return std::nullopt;
    const qint32 days = qFromBigEndian<qint32>(field.data);
    if (days == std::numeric_limits<qint32>::max() || days == std::numeric_limits<qint32>::min())
        return QDate();
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + days);
    return date.isValid() && date.year() >= 1 && date.year() <= 9999 ? date : QDate();
}

std::optional<qint64> BigIntOf(const CopiedField& field)
{
    if (field.size != 8)
        return std::nullopt;
    return qFromBigEndian<qint64>(field.data);
}

Outcome<QString> TextFormOf(const CopiedField& field, FieldType type)
{
    if (field.IsNull())
        return QString();
    // Wraps the field's bytes without copying them, so they must stay in place until the text is
    // made.
    const QByteArray bytes = QByteArray::fromRawData(field.data, field.size);
    switch (type) {
    case FieldType::Number:
        return NumericText(bytes);
    case FieldType::Date:
        return DateText(bytes);
    case FieldType::Text:
        break;
    }
    return QString::fromUtf8(bytes);
}
