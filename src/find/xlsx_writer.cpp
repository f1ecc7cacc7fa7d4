#include "find/xlsx_writer.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Writes rows [begin, end) to a new sheet; `written` counts the rows that got a cell (a record
// without any value leaves its row empty, and an empty row is not stored).
lxw_error WriteSheet(lxw_workbook* workbook, const Formats& formats, const QString& name, const FindData& data,
                     const std::vector<RowRef>& rows, size_t begin, size_t end, qint64& written)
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
        bool anyCell = false;
        if (const QDate date = ledger.Date(index); date.isValid()) {
            e = worksheet_write_number(sheet, at, 0, Serial(date), formats.date);
            anyCell = true;
        }
        if (const double amount = ledger.Amount(index); !e && !std::isnan(amount)) {
            e = worksheet_write_number(sheet, at, 1, amount, formats.amount);
            anyCell = true;
        }
        const std::array<QByteArray, 3> texts{CellUtf8(ledger.Person(index)), CellUtf8(ledger.Category(index)),
                                              CellUtf8(ledger.NoteView(index))};
        for (size_t t = 0; t < texts.size() && !e; ++t)
            if (!texts[t].isEmpty()) {
                e = worksheet_write_string(sheet, at, lxw_col_t(2 + t), texts[t].constData(), nullptr);
                anyCell = true;
            }
        if (e)
            return e;
        written += anyCell;
    }
    return LXW_NO_ERROR;
}

quint32 Le16(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8; }
quint32 Le32(const uchar* p) { return Le16(p) | Le16(p + 2) << 16; }

// What reading one member of the archive found: whether it inflated whole with its checksum,
// how many rows it starts and how it ends.
struct MemberContent {
    bool whole = false;
    qint64 rows = 0;
    QByteArray ending;
};

// Inflates one member piece by piece (a sheet of a million rows need not be held at once).
MemberContent ReadMember(const uchar* data, qint64 size, qint64 localOffset, quint32 method, quint32 packedSize,
                         quint32 plainSize, quint32 crc)
{
    MemberContent content;
    if (localOffset + 30 > size || Le32(data + localOffset) != 0x04034b50 || (method != 0 && method != 8))
        return content;
    const qint64 begin = localOffset + 30 + Le16(data + localOffset + 26) + Le16(data + localOffset + 28);
    if (begin + packedSize > size || (method == 0 && packedSize != plainSize))
        return content;
    z_stream stream{};
    if (method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return content;
    stream.next_in = const_cast<uchar*>(data + begin);
    stream.avail_in = packedSize;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    QByteArray carry;
    uLong sum = crc32(0, nullptr, 0);
    qint64 total = 0;
    int result = Z_OK;
    for (qint64 stored = 0; result == Z_OK;) {
        qsizetype got = 0;
        if (method == 0) {
            got = qsizetype(std::min<qint64>(piece.size(), packedSize - stored));
            std::memcpy(piece.data(), data + begin + stored, size_t(got));
            stored += got;
            result = stored == packedSize ? Z_STREAM_END : Z_OK;
        } else {
            stream.next_out = reinterpret_cast<Bytef*>(piece.data());
            stream.avail_out = uInt(piece.size());
            result = inflate(&stream, Z_NO_FLUSH);
            got = piece.size() - qsizetype(stream.avail_out);
            if (result == Z_BUF_ERROR && got > 0)
                result = Z_OK;
        }
        sum = crc32(sum, reinterpret_cast<const Bytef*>(piece.constData()), uInt(got));
        total += got;
        const QByteArray joined = carry + piece.first(got);
        content.rows += joined.count("<row ") - carry.count("<row ");
        carry = joined.right(16);
    }
    if (method == 8)
        inflateEnd(&stream);
    content.whole = result == Z_STREAM_END && total == plainSize && sum == crc;
    content.ending = carry;
    return content;
}

// Reads the workbook back: every member must inflate with its checksum, and each sheet must hold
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
        const MemberContent member = ReadMember(data, size, Le32(entry + 42), Le16(entry + 10), Le32(entry + 20),
                                                Le32(entry + 24), Le32(entry + 16));
        if (!member.whole)
            return false;
        if (name.startsWith(u"xl/worksheets/sheet")) {
            const size_t number = size_t(name.mid(19).chopped(4).toInt());
            if (number < 1 || number > rowsPerSheet.size() || member.rows != rowsPerSheet[number - 1] + 1 ||
                !member.ending.endsWith("</worksheet>"))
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
        std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(own),
                     [kind](RowRef r) { return r.Kind() == kind; });
        for (size_t begin = 0, sheet = 1; !error && (begin < own.size() || sheet == 1);
             begin += kRowsPerSheet, ++sheet) {
            const QString name = LedgerText(kind) + (sheet > 1 ? QString::number(sheet) : QString());
            const size_t end = std::min(own.size(), begin + size_t(kRowsPerSheet));
            qint64 written = 0;
            error = WriteSheet(workbook, formats, name, data, own, begin, end, written);
            rowsPerSheet.push_back(written);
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
