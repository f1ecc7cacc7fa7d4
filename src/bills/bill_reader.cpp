#include "bills/bill_reader.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <array>

#include "bills/csv_reader.h"
#include "bills/text_decoding.h"
#include "bills/xlsx_reader.h"

namespace {

// How far down the file the column row may stand.
constexpr qsizetype kMaxHeaderRows = 100;

// The columns a layout reads, by their names in the column row.
struct Shape {
    BillSource source;
    const char16_t* name;
    const char16_t* time;
    const char16_t* laterTime; // preferred over time when filled (older Alipay: 付款时间)
    const char16_t* direction;
    const char16_t* amount;
    const char16_t* counterpart;
    const char16_t* goods;
    const char16_t* classification;
    const char16_t* status;
    const char16_t* order;
};

constexpr std::array<Shape, 3> kShapes{{
    {BillSource::Alipay, u"支付宝交易明细", u"交易时间", nullptr, u"收/支", u"金额", u"交易对方", u"商品说明",
     u"交易分类", u"交易状态", u"交易订单号"},
    {BillSource::Alipay, u"支付宝交易记录明细（旧版）", u"交易创建时间", u"付款时间", u"收/支", u"金额（元）",
     u"交易对方", u"商品名称", u"类型", u"交易状态", u"交易号"},
    {BillSource::WeChat, u"微信支付账单明细", u"交易时间", nullptr, u"收/支", u"金额(元)", u"交易对方", u"商品",
     u"交易类型", u"当前状态", u"交易单号"},
}};

QString Name(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

QString Clean(const QString& field) { return field.trimmed(); }

// The column of each named field in the column row, or nullopt when a field is missing.
struct Columns {
    int time = -1, laterTime = -1, direction = -1, amount = -1, counterpart = -1, goods = -1, classification = -1,
        status = -1, order = -1;
    int needed = 0; // fields a data row must have
};

std::optional<Columns> MatchShape(const Shape& shape, const QStringList& fields)
{
    QHash<QString, int> columnOf;
    for (int i = 0; i < fields.size(); ++i)
        columnOf.insert(Clean(fields[i]), i);
    Columns c;
    bool complete = true;
    const auto find = [&](const char16_t* name, int& column, bool required = true) {
        if (!name)
            return;
        column = columnOf.value(Name(name), -1);
        if (column < 0 && required)
            complete = false;
        c.needed = std::max(c.needed, column + 1);
    };
    find(shape.time, c.time);
    find(shape.laterTime, c.laterTime, false);
    find(shape.direction, c.direction);
    find(shape.amount, c.amount);
    find(shape.counterpart, c.counterpart);
    find(shape.goods, c.goods);
    find(shape.classification, c.classification);
    find(shape.status, c.status);
    find(shape.order, c.order);
    if (!complete)
        return std::nullopt;
    return c;
}

std::optional<QDateTime> ParseTime(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
        return std::nullopt;
    }
    // A workbook may hold the time as a day number counted from 1899-12-30.
    bool ok = false;
    const double serial = text.toDouble(&ok);
    if (!ok || serial < 1 || serial > 2958465)
        return std::nullopt;
    const qint64 seconds = qint64(serial * 86400.0 + 0.5);
    return QDateTime(QDate(1899, 12, 30).addDays(seconds / 86400), QTime(0, 0).addSecs(int(seconds % 86400)));
}

std::optional<qint64> ParseCents(QString text)
{
    text.remove(u'¥').remove(u'￥').remove(u',');
    text = text.trimmed();
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,12})(?:\\.(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString fraction = m.captured(2);
    while (fraction.size() < 2)
        fraction.append(u'0');
    return m.captured(1).toLongLong() * 100 + fraction.toInt();
}

Direction ParseDirection(const QString& text)
{
    if (text == u"收入")
        return Direction::Income;
    if (text == u"支出")
        return Direction::Expense;
    return Direction::Neutral;
}

QString AccountOf(const Table& table, qsizetype headerRow)
{
    static const QRegularExpression pattern(QStringLiteral("(?:微信昵称|支付宝账户|账号)[:：]\\s*\\[?([^\\]\\s,，]+)"));
    for (qsizetype i = 0; i < headerRow; ++i) {
        const QRegularExpressionMatch m = pattern.match(table[size_t(i)].fields.join(u','));
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

BillRow ReadRow(const TableRow& source, const Columns& c)
{
    BillRow row;
    row.line = source.line;
    if (source.fields.size() < c.needed)
        return row;
    const auto at = [&](int column) { return column < 0 ? QString() : Clean(source.fields[column]); };
    row.counterpart = at(c.counterpart);
    row.goods = at(c.goods);
    row.classification = at(c.classification);
    row.status = at(c.status);
    row.orderNumber = at(c.order);
    row.direction = ParseDirection(at(c.direction));
    const QString later = at(c.laterTime);
    const std::optional<QDateTime> time = ParseTime(later.isEmpty() ? at(c.time) : later);
    const std::optional<qint64> cents = ParseCents(at(c.amount));
    if (time && cents) {
        row.time = *time;
        row.cents = *cents;
        row.readable = true;
    }
    return row;
}

bool IsBlank(const TableRow& row)
{
    return std::all_of(row.fields.cbegin(), row.fields.cend(), [](const QString& f) { return f.trimmed().isEmpty(); });
}

BillReading FromTable(const QString& path, const Table& table)
{
    BillReading reading;
    const qsizetype searched = std::min<qsizetype>(qsizetype(table.size()), kMaxHeaderRows);
    for (qsizetype headerRow = 0; headerRow < searched; ++headerRow) {
        for (const Shape& shape : kShapes) {
            const std::optional<Columns> columns = MatchShape(shape, table[size_t(headerRow)].fields);
            if (!columns)
                continue;
            Bill bill;
            bill.path = path;
            bill.source = shape.source;
            bill.shape = Name(shape.name);
            bill.account = AccountOf(table, headerRow);
            for (size_t i = size_t(headerRow) + 1; i < table.size(); ++i) {
                const TableRow& row = table[i];
                if (IsBlank(row))
                    continue;
                // The older Alipay bills end with a footer below a line of dashes.
                if (row.fields.first().trimmed().startsWith(u"---"))
                    break;
                bill.rows.push_back(ReadRow(row, *columns));
            }
            reading.bill = std::move(bill);
            return reading;
        }
    }
    reading.error = QStringLiteral("不是支付宝或微信支付的账单（找不到账单的列名行）");
    return reading;
}

} // namespace

BillReading ReadBillBytes(const QString& path, const QByteArray& bytes)
{
    BillReading reading;
    if (bytes.isEmpty()) {
        reading.error = QStringLiteral("文件是空的");
        return reading;
    }
    if (bytes.size() > kMaxBillFileBytes) {
        reading.error = QStringLiteral("文件超过 50 MB，不是一份账单");
        return reading;
    }
    if (bytes.startsWith("PK\x03\x04")) {
        const SheetResult sheet = ReadFirstSheet(bytes);
        if (!sheet.error.isEmpty()) {
            reading.error = sheet.error;
            return reading;
        }
        return FromTable(path, sheet.rows);
    }
    if (bytes.contains('\0')) {
        reading.error = QStringLiteral("不是文本文件，也不是 xlsx 工作簿");
        return reading;
    }
    return FromTable(path, ReadCsv(DecodeBillText(bytes)));
}

BillReading ReadBill(const QString& path)
{
    BillReading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.error = QStringLiteral("无法读取文件");
        return reading;
    }
    if (file.size() > kMaxBillFileBytes) {
        reading.error = QStringLiteral("文件超过 50 MB，不是一份账单");
        return reading;
    }
    return ReadBillBytes(path, file.read(kMaxBillFileBytes + 1));
}
