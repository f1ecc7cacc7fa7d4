#include "server/copy_format.h"

#include <QDate>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

void AppendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        switch (c) {
        case '\\':
            out.append("\\\\");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            out.append(c);
        }
    }
}

// Reads big-endian integers off the data, remembering when it ran short.
class Reader final {
public:
    explicit Reader(const QByteArray& data) : data_(data) {}
    bool Short() const { return short_; }
    qsizetype Left() const { return data_.size() - at_; }
    template <typename T> T Take()
    {
        if (Left() < qsizetype(sizeof(T))) {
            short_ = true;
            at_ = data_.size();
            return T{};
        }
        const T value = qFromBigEndian<T>(data_.constData() + at_);
        at_ += qsizetype(sizeof(T));
        return value;
    }
    QByteArray Bytes(qsizetype count)
    {
        if (count < 0 || Left() < count) {
            short_ = true;
            at_ = data_.size();
            return QByteArray();
        }
        const QByteArray bytes = data_.mid(at_, count);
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
    if (sign == 0xC000)
        return QStringLiteral("NaN");
    if (sign == 0xD000 || sign == 0xF000)
        return sign == 0xD000 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (sign != 0 && sign != 0x4000)
        return FailureReason{QStringLiteral("数字的格式不对")};
    // Written digit by digit: a million amounts pass through here in a pull.
    QString text;
    text.reserve(4 * (digits + std::max(0, -weight)) + 3);
    if (sign == 0x4000)
        text += u'-';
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
    for (int i = 0; i < digits || i <= weight; ++i) {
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

void AppendCopyTextRow(QByteArray& out, const FieldValues& values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.append('\t');
        const FieldValue& value = values[i];
        if (const double* number = std::get_if<double>(&value))
            out.append(QByteArray::number(*number, 'g', 17));
        else if (const QDate* date = std::get_if<QDate>(&value); date && date->isValid())
            out.append(date->toString(Qt::ISODate).toLatin1());
        else if (const QString* text = std::get_if<QString>(&value))
            AppendEscaped(out, *text);
        else
            out.append("\\N");
    }
    out.append('\n');
}

Outcome<std::vector<CopiedRow>> ReadBinaryCopy(const QByteArray& data, const std::vector<FieldType>& types)
{
    static const QByteArray kSignature("PGCOPY\n\377\r\n\0", 11);
    const FailureReason damaged{QStringLiteral("服务器送来的数据格式不对")};
    if (!data.startsWith(kSignature))
        return damaged;
    Reader reader(data);
    reader.Bytes(kSignature.size());
    reader.Take<qint32>(); // flags: no OIDs in ours
    reader.Bytes(reader.Take<qint32>());
    std::vector<CopiedRow> rows;
    while (true) {
        const qint16 fields = reader.Take<qint16>();
        if (reader.Short())
            return damaged;
        if (fields == -1)
            break;
        if (size_t(fields) != types.size())
            return damaged;
        CopiedRow row;
        row.reserve(types.size());
        for (const FieldType type : types) {
            const qint32 length = reader.Take<qint32>();
            if (length == -1) {
                row.push_back(std::nullopt);
                continue;
            }
            const QByteArray bytes = reader.Bytes(length);
            if (reader.Short())
                return damaged;
            if (type == FieldType::Text) {
                row.push_back(QString::fromUtf8(bytes));
                continue;
            }
            const Outcome<QString> text = type == FieldType::Number ? NumericText(bytes) : DateText(bytes);
            if (!text)
                return FailureReason{text.Reason()};
            row.push_back(*text);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
