#include "bills/bill_reader.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/spreadsheet_date.h"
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
    const char16_t* remark; // read when the column row has it
};

constexpr std::array<Shape, 3> kShapes{{
    {BillSource::Alipay, u"支付宝交易明细", u"交易时间", nullptr, u"收/支", u"金额", u"交易对方", u"商品说明",
     u"交易分类", u"交易状态", u"交易订单号", nullptr},
    {BillSource::Alipay, u"支付宝交易记录明细（旧版）", u"交易创建时间", u"付款时间", u"收/支", u"金额（元）",
     u"交易对方", u"商品名称", u"类型", u"交易状态", u"交易号", nullptr},
    {BillSource::WeChat, u"微信支付账单明细", u"交易时间", nullptr, u"收/支", u"金额(元)", u"交易对方", u"商品",
     u"交易类型", u"当前状态", u"交易单号", u"备注"},
}};

QString Name(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

// The column of each field a layout reads in its column row.
struct Columns {
    int time = -1, laterTime = -1, direction = -1, amount = -1, counterpart = -1, goods = -1, classification = -1,
        status = -1, order = -1, remark = -1;
    int needed = 0; // fields a data row must have
};

std::optional<Columns> MatchShape(const Shape& shape, const std::vector<QStringView>& fields)
{
    QHash<QString, int> columnOf;
    for (int i = 0; i < int(fields.size()); ++i)
        columnOf.insert(fields[size_t(i)].trimmed().toString(), i);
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
    // Not needed by a row: a row cut short before it has no remark.
    c.remark = shape.remark ? columnOf.value(Name(shape.remark), -1) : -1;
    if (!complete)
        return std::nullopt;
    return c;
}

// Reads a run of 1 to maxDigits digits at pos; -1 when there is none.
int Digits(QStringView text, qsizetype& pos, int maxDigits)
{
    int value = 0;
    int count = 0;
    while (pos < text.size() && count < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++count;
    }
    return count == 0 ? -1 : value;
}

bool Take(QStringView text, qsizetype& pos, std::initializer_list<char16_t> separators)
{
    if (pos >= text.size() || std::find(separators.begin(), separators.end(), text[pos].unicode()) == separators.end())
        return false;
    ++pos;
    return true;
}

// "2023-02-12 21:32:14", also with slashes, one-digit parts or no seconds, as spreadsheet
// programs rewrite it. Nothing else: a number in a text is no time.
std::optional<std::pair<QDate, QTime>> ParseTimeText(QStringView text)
{
    qsizetype pos = 0;
    const int year = Digits(text, pos, 4);
    const bool dated = pos == 4 && Take(text, pos, {u'-', u'/'});
    const int month = dated ? Digits(text, pos, 2) : -1;
    const int day = month >= 0 && Take(text, pos, {u'-', u'/'}) ? Digits(text, pos, 2) : -1;
    if (day < 0 || !Take(text, pos, {u' ', u'T'}))
        return std::nullopt;
    const int hour = Digits(text, pos, 2);
    const int minute = hour >= 0 && Take(text, pos, {u':'}) ? Digits(text, pos, 2) : -1;
    const int second = minute >= 0 && Take(text, pos, {u':'}) ? Digits(text, pos, 2) : 0;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (pos == text.size() && minute >= 0 && second >= 0 && date.isValid() && time.isValid())
        return std::pair{date, time};
    return std::nullopt;
}

// A workbook cell stored as a number: the day number counted from 1899-12-30, its fraction the
// time of day.
std::optional<std::pair<QDate, QTime>> ParseDayNumber(QStringView text)
{
    bool ok = false;
    const double serial = text.toDouble(&ok);
    // Written so that NaN, which compares false with everything, is refused too.
    if (!ok || !(serial >= 1 && serial <= 2958465))
        return std::nullopt;
    const qint64 seconds = qint64(serial * 86400.0 + 0.5);
    return std::pair{SpreadsheetDayZero().addDays(seconds / 86400), QTime(0, 0).addSecs(int(seconds % 86400))};
}

// "49.74", "¥28.16", "1,200.5": whole yuan and at most two decimals; a workbook's number may
// carry binary noise ("28.160000000000004") that rounds to the cent.
std::optional<qint64> ParseCents(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u'¥' || text.front() == u'￥' || text.front().isSpace()))
        text = text.mid(1);
    QString ungrouped; // the digits of "1,200.5" without the grouping commas
    if (text.contains(u',')) {
        static const QRegularExpression grouped(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]+)?$"));
        if (!grouped.match(text).hasMatch())
            return std::nullopt;
        ungrouped = text.toString().remove(u',');
        text = ungrouped;
    }
    qsizetype pos = 0;
    qint64 yuan = 0;
    while (pos < text.size() && pos < 12 && text[pos] >= u'0' && text[pos] <= u'9')
        yuan = yuan * 10 + (text[pos++].unicode() - u'0');
    if (pos == 0)
        return std::nullopt;
    if (pos == text.size())
        return yuan * 100;
    if (text[pos] != u'.')
        return std::nullopt;
    const qsizetype fractionStart = ++pos;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
        ++pos;
    const qsizetype fractionDigits = pos - fractionStart;
    if (pos != text.size() || fractionDigits == 0)
        return std::nullopt;
    if (fractionDigits <= 2) {
        const int first = text[fractionStart].unicode() - u'0';
        const int second = fractionDigits == 2 ? text[fractionStart + 1].unicode() - u'0' : 0;
        return yuan * 100 + first * 10 + second;
    }
    const double cents = text.toDouble() * 100.0;
    const double rounded = std::round(cents);
    if (std::abs(cents - rounded) > 1e-6)
        return std::nullopt;
    return qint64(rounded);
}

Direction ParseDirection(QStringView text)
{
    if (text == u"收入")
        return Direction::Income;
    if (text == u"支出")
        return Direction::Expense;
    return Direction::Neutral;
}

QString AccountOf(const QStringList& headerLines)
{
    static const QRegularExpression pattern(QStringLiteral("(?:微信昵称|支付宝账户|账号)[:：]\\s*\\[?([^\\]\\s,，]+)"));
    for (const QString& line : headerLines) {
        const QRegularExpressionMatch m = pattern.match(line);
        if (m.hasMatch())
            return PlainText(m.captured(1));
    }
    return {};
}

// "服务费¥0.50" (also with ￥ or none): the fee in cents; 0 when the remark names none.
qint64 ParseFee(QStringView remark)
{
    constexpr QStringView kFee = u"服务费";
    if (!remark.startsWith(kFee))
        return 0;
    return ParseCents(remark.mid(kFee.size())).value_or(0);
}

// numberCells: bit i set when field i is a workbook cell stored as a number.
BillRow ReadRow(int line, const std::vector<QStringView>& fields, quint32 numberCells, const Columns& c)
{
    BillRow row;
    row.line = line;
    if (int(fields.size()) < c.needed)
        return row;
    const auto at = [&](int column) {
        return column < 0 || column >= int(fields.size()) ? QStringView()
                                                          : CutText(fields[size_t(column)].trimmed(), kMaxFieldLength);
    };
    row.counterpart = at(c.counterpart).toString();
    row.goods = at(c.goods).toString();
    row.classification = at(c.classification).toString();
    row.status = at(c.status).toString();
    row.orderNumber = at(c.order).toString();
    row.feeCents = ParseFee(at(c.remark));
    row.direction = ParseDirection(at(c.direction));
    const int timeColumn = at(c.laterTime).isEmpty() ? c.time : c.laterTime;
    const bool dayNumber = timeColumn < kMaxSheetColumns && (numberCells >> timeColumn & 1) != 0;
    const std::optional<std::pair<QDate, QTime>> time =
        dayNumber ? ParseDayNumber(at(timeColumn)) : ParseTimeText(at(timeColumn));
    const std::optional<qint64> cents = ParseCents(at(c.amount));
    if (time && cents) {
        row.date = time->first;
        row.time = time->second;
        row.cents = *cents;
        row.readable = true;
    }
    return row;
}

// Takes the rows of a file one by one: the header lines until a layout's column row, then the
// transactions until the end or a footer.
class BillAssembler final {
public:
    explicit BillAssembler(const QString& path) { bill_.path = path; }

    // False once nothing more is to be read. numberCells as for ReadRow.
    bool Feed(int line, const std::vector<QStringView>& fields, quint32 numberCells = 0)
    {
        if (columns_)
            return FeedTransaction(line, fields, numberCells);
        for (const Shape& shape : kShapes) {
            if ((columns_ = MatchShape(shape, fields))) {
                bill_.source = shape.source;
                bill_.shape = Name(shape.name);
                bill_.account = AccountOf(headerLines_);
                return true;
            }
        }
        QStringList parts;
        for (const QStringView field : fields)
            parts.append(CutText(field, kMaxFieldLength).toString());
        headerLines_.append(parts.join(u','));
        return headerLines_.size() < kMaxHeaderRows;
    }

    bool LayoutFound() const { return columns_.has_value(); }

    BillReading Result()
    {
        BillReading reading;
        if (tooManyRows_)
            reading.error = QStringLiteral("账单超过 %1 行，不是一份家庭账单").arg(kMaxBillRows);
        else if (columns_)
            reading.bill = std::move(bill_);
        else
            reading.error = QStringLiteral("不是支付宝或微信支付的账单（找不到账单的列名行）");
        return reading;
    }

private:
    bool FeedTransaction(int line, const std::vector<QStringView>& fields, quint32 numberCells)
    {
        if (std::all_of(fields.cbegin(), fields.cend(), [](QStringView f) { return f.trimmed().isEmpty(); }))
            return true;
        // The older Alipay bills end with a footer below a line of dashes.
        if (fields.front().trimmed().startsWith(u"---"))
            return false;
        if (qsizetype(bill_.rows.size()) == kMaxBillRows) {
            tooManyRows_ = true;
            return false;
        }
        bill_.rows.push_back(ReadRow(line, fields, numberCells, *columns_));
        return true;
    }

    Bill bill_;
    std::optional<Columns> columns_;
    QStringList headerLines_;
    bool tooManyRows_ = false;
};

BillReading ReadText(const QString& path, QStringView text)
{
    BillAssembler assembler(path);
    if (!ReadCsv(text, [&](int line, const std::vector<QStringView>& fields) { return assembler.Feed(line, fields); }))
        return {std::nullopt, QStringLiteral("有一行超过 %1 个字段，不是一份账单").arg(kMaxCsvFields)};
    return assembler.Result();
}

// Whether a layout's column row is among the first lines of the text.
bool StartsAsABill(QStringView text)
{
    BillAssembler assembler({});
    ReadCsv(text, [&](int line, const std::vector<QStringView>& fields) {
        return assembler.Feed(line, fields) && !assembler.LayoutFound();
    });
    return assembler.LayoutFound();
}

// How much of a text bill is enough to find its column row.
constexpr qsizetype kHeadBytes = 256 * 1024;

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
        BillAssembler assembler(path);
        std::vector<QStringView> fields;
        for (const SheetRow& row : sheet.rows) {
            fields.assign(row.fields.cbegin(), row.fields.cend());
            if (fields.empty())
                fields.emplace_back();
            if (!assembler.Feed(row.line, fields, row.numberCells))
                break;
        }
        return assembler.Result();
    }
    if (bytes.contains('\0')) {
        reading.error = QStringLiteral("不是文本文件，也不是 xlsx 工作簿");
        return reading;
    }
    if (QByteArrayView(bytes).isValidUtf8())
        return ReadText(path, DecodeBillText(bytes));
    // Either UTF-8 with a few stray bytes or GB18030: the one in which a layout's column row reads.
    if (!StartsAsABill(DecodeUtf8Replacing(bytes.left(kHeadBytes)).text))
        return ReadText(path, DecodeBillText(bytes));
    const ReplacedText utf8 = DecodeUtf8Replacing(bytes);
    BillReading mended = ReadText(path, utf8.text);
    if (mended.bill)
        mended.bill->notice = QStringLiteral("账单中有 %1 处不是有效的 UTF-8 文字，已替换为 \uFFFD").arg(utf8.replaced);
    return mended;
}

BillReading ReadBill(const QString& path)
{
    BillReading reading;
    // Without O_NONBLOCK opening a named pipe would wait for a writer. What was opened is checked,
    // not the path, which another program may have pointed elsewhere meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reading.error = errno == ENXIO ? QStringLiteral("不是普通文件") : QStringLiteral("无法读取文件");
        return reading;
    }
    QFile file;
    struct stat status {};
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        reading.error = QStringLiteral("无法读取文件");
    } else if (::fstat(fd, &status) != 0) {
        reading.error = QStringLiteral("无法读取文件");
    } else if (S_ISDIR(status.st_mode)) {
        reading.error = QStringLiteral("这是一个文件夹");
    } else if (!S_ISREG(status.st_mode)) {
        // A pipe, socket or device may never end.
        reading.error = QStringLiteral("不是普通文件");
    } else if (status.st_size > kMaxBillFileBytes) {
        reading.error = QStringLiteral("文件超过 50 MB，不是一份账单");
    } else {
        return ReadBillBytes(path, file.read(kMaxBillFileBytes + 1));
    }
    return reading;
}
