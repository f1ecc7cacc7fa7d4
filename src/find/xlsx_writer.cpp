#include "find/xlsx_writer.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr qint64 kRowsPerSheet = LXW_ROW_MAX - 1; // below the header
constexpr qsizetype kMaxCellText = 32767;
constexpr double kMaxWidth = 80.0;

// The width a text takes in a column, in characters of the default font: wide (CJK) characters
// take two.
double TextWidth(QStringView text)
{
    double width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2.0 : 1.0;
    return width;
}

// The text as a cell can hold it: control characters that XML cannot carry become spaces,
// and it is cut at the longest text a cell takes.
QByteArray CellUtf8(QStringView text)
{
    QString cleaned = text.first(std::min(text.size(), kMaxCellText)).toString();
    for (QChar& c : cleaned)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = u' ';
    return cleaned.toUtf8();
}

// Days since 1899-12-30: the serial number of a date in a workbook.
double Serial(const QDate& date) { return double(QDate(1899, 12, 30).daysTo(date)); }

struct Formats {
    lxw_format* header = nullptr;
    lxw_format* date = nullptr;
    lxw_format* amount = nullptr;
};

lxw_error WriteSheet(lxw_workbook* workbook, const Formats& formats, const QString& name, const FindData& data,
                     const std::vector<RowRef>& rows, size_t begin, size_t end)
{
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.toUtf8().constData());
    if (!sheet)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    const QStringList titles{QStringLiteral("日期"), QStringLiteral("金额"), QStringLiteral("家庭成员"),
                             QStringLiteral("类别"), QStringLiteral("备注")};
    // Widths are known before the rows go out: a sheet is written row by row, once.
    std::array<double, 5> widths{};
    for (qsizetype c = 0; c < titles.size(); ++c)
        widths[size_t(c)] = TextWidth(titles[c]);
    widths[0] = std::max(widths[0], 10.0);
    for (size_t i = begin; i < end; ++i) {
        const LedgerColumns& ledger = data.Ledger(rows[i].Kind());
        const qint32 index = rows[i].Index();
        const double amount = ledger.Amount(index);
        if (!std::isnan(amount))
            widths[1] = std::max(widths[1], double(QString::number(amount, 'f', 2).size()));
        widths[2] = std::max(widths[2], TextWidth(ledger.Person(index)));
        widths[3] = std::max(widths[3], TextWidth(ledger.Category(index)));
        widths[4] = std::max(widths[4], TextWidth(ledger.NoteView(index)));
    }
    for (size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[c] + 2.0, kMaxWidth), nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    for (qsizetype c = 0; c < titles.size(); ++c)
        if (const lxw_error e =
                worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].toUtf8().constData(), formats.header))
            return e;
    lxw_row_t at = 1;
    for (size_t i = begin; i < end; ++i, ++at) {
        const LedgerColumns& ledger = data.Ledger(rows[i].Kind());
        const qint32 index = rows[i].Index();
        lxw_error e = LXW_NO_ERROR;
        if (const QDate date = ledger.Date(index); date.isValid())
            e = worksheet_write_number(sheet, at, 0, Serial(date), formats.date);
        if (const double amount = ledger.Amount(index); !e && !std::isnan(amount))
            e = worksheet_write_number(sheet, at, 1, amount, formats.amount);
        const std::array<QByteArray, 3> texts{CellUtf8(ledger.Person(index)), CellUtf8(ledger.Category(index)),
                                              CellUtf8(ledger.NoteView(index))};
        for (size_t t = 0; t < texts.size() && !e; ++t)
            if (!texts[t].isEmpty())
                e = worksheet_write_string(sheet, at, lxw_col_t(2 + t), texts[t].constData(), nullptr);
        if (e)
            return e;
    }
    return LXW_NO_ERROR;
}

quint32 Le16(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8; }
quint32 Le32(const uchar* p) { return Le16(p) | Le16(p + 2) << 16; }

// Inflates one part of the archive and checks its checksum; the text, or nothing if damaged.
std::optional<QByteArray> Inflated(const uchar* data, qint64 size, qint64 localOffset, quint32 method,
                                   quint32 packedSize, quint32 plainSize, quint32 crc)
{
    if (localOffset + 30 > size || Le32(data + localOffset) != 0x04034b50)
        return std::nullopt;
    const qint64 begin = localOffset + 30 + Le16(data + localOffset + 26) + Le16(data + localOffset + 28);
    if (begin + packedSize > size)
        return std::nullopt;
    QByteArray plain(qsizetype(plainSize), Qt::Uninitialized);
    if (method == 0) {
        if (packedSize != plainSize)
            return std::nullopt;
        std::memcpy(plain.data(), data + begin, plainSize);
    } else if (method == 8) {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        stream.next_in = const_cast<uchar*>(data + begin);
        stream.avail_in = packedSize;
        stream.next_out = reinterpret_cast<Bytef*>(plain.data());
        stream.avail_out = plainSize;
        const int result = inflate(&stream, Z_FINISH);
        const bool whole = result == Z_STREAM_END && stream.total_out == plainSize;
        inflateEnd(&stream);
        if (!whole)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (crc32(0, reinterpret_cast<const Bytef*>(plain.constData()), plainSize) != crc)
        return std::nullopt;
    return plain;
}

// Reads the workbook back: every part must inflate with its checksum, and each sheet must hold
// its header and rows and end whole. The writer does not notice every failed write of its
// temporary files, so a full disk could otherwise leave a short workbook that looks fine.
bool WorkbookIsWhole(const QString& path, const std::vector<qint64>& rowsPerSheet)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22)
        return false;
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    if (!data)
        return false;
    const uchar* end = data + size - 22; // the end record, without a comment
    if (Le32(end) != 0x06054b50)
        return false;
    const quint32 entries = Le16(end + 10);
    qint64 at = Le32(end + 16);
    if (at + qint64(Le32(end + 12)) != size - 22)
        return false;
    size_t sheetsSeen = 0;
    for (quint32 i = 0; i < entries; ++i) {
        if (at + 46 > size || Le32(data + at) != 0x02014b50)
            return false;
        const uchar* entry = data + at;
        const quint32 nameLength = Le16(entry + 28);
        if (at + 46 + nameLength > size)
            return false;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(entry + 46), nameLength);
        const auto plain =
            Inflated(data, size, Le32(entry + 42), Le16(entry + 10), Le32(entry + 20), Le32(entry + 24), Le32(entry + 16));
        if (!plain)
            return false;
        if (name.startsWith(u"xl/worksheets/sheet")) {
            const size_t number = size_t(name.mid(19).chopped(4).toInt());
            if (number < 1 || number > rowsPerSheet.size() || plain->count("<row ") != rowsPerSheet[number - 1] + 1 ||
                !plain->endsWith("</worksheet>"))
                return false;
            ++sheetsSeen;
        }
        at += 46 + nameLength + Le16(entry + 30) + Le16(entry + 32);
    }
    return sheetsSeen == rowsPerSheet.size();
}

} // namespace

QString WriteXlsx(const FindData& data, const std::vector<RowRef>& rows, const QString& path)
{
    for (const auto& ledger : data.ledgers)
        ledger->LoadNotes();
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The rows wait in temporary files on the target's own disk, so a full disk fails the
    // workbook itself rather than silently shortening its rows.
    QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = directory.data();
    lxw_workbook* workbook = workbook_new_opt(file.constData(), &options);
    if (!workbook)
        return QStringLiteral("无法建立工作簿");
    Formats formats;
    formats.header = workbook_add_format(workbook);
    format_set_bold(formats.header);
    formats.date = workbook_add_format(workbook);
    format_set_num_format(formats.date, "yyyy-mm-dd");
    formats.amount = workbook_add_format(workbook);
    format_set_num_format(formats.amount, "0.00");

    lxw_error error = LXW_NO_ERROR;
    std::vector<qint64> rowsPerSheet;
    for (const LedgerKind kind : kLedgerKinds) {
        std::vector<RowRef> own;
        std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(own), [kind](RowRef r) { return r.Kind() == kind; });
        for (size_t begin = 0, part = 1; !error && (begin < own.size() || part == 1); begin += kRowsPerSheet, ++part) {
            const QString name = LedgerText(kind) + (part > 1 ? QString::number(part) : QString());
            const size_t end = std::min(own.size(), begin + size_t(kRowsPerSheet));
            error = WriteSheet(workbook, formats, name, data, own, begin, end);
            rowsPerSheet.push_back(qint64(end - begin));
        }
    }
    const lxw_error closed = workbook_close(workbook);
    if (!error)
        error = closed;
    if (error)
        return QString::fromUtf8(lxw_strerror(error));
    if (!WorkbookIsWhole(path, rowsPerSheet))
        return QStringLiteral("写出的工作簿不完整（磁盘可能已满）");
    return {};
}
