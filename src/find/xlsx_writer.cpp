#include "find/xlsx_writer.h"

#include <QDate>
#include <QDateTime>

#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/spreadsheet_date.h"
#include "find/export_target.h"
#include "find/export_text.h"
#include "find/ordered_blocks.h"
#include "find/xlsx_parts.h"

namespace {

// Level 1, measured on a million generated records on 8 threads: 1.1 s and 75 MB, against
// 2.1 s and 64 MB at the default level 6.
constexpr int kDeflateLevel = 1;

// Spreadsheet programs count 1900 as a leap year, so a day number before 1900-03-01 reads as
// another day: such a date is written as its text.
constexpr qint32 kFirstCountedDay = 19000301;
// The most XML one row gives besides its texts: the row element, the date and amount cells and
// the three text cells' markup.
constexpr qint64 kRowMarkupBound = 512;
// The most XML one UTF-16 unit of a text becomes: an escape _xHHHH_.
constexpr qint64 kUnitBound = 7;

// The texts of a few distinct values (persons, categories) as cell contents, made once.
struct CellTexts {
    // The three vectors run parallel, indexed by the ledger's person or category id.
    std::vector<QByteArray> xml;
    std::vector<bool> cut;
    std::vector<double> width;
};

CellTexts MakeCellTexts(const QStringList& texts)
{
    CellTexts made;
    for (const QString& text : texts) {
        made.xml.emplace_back();
        made.cut.push_back(AppendXmlText(made.xml.back(), text, kMaxCellText));
        // Measured on the raw text, since an escape in the XML would count as several characters.
        made.width.push_back(TextWidth(text));
    }
    return made;
}

// A view that owns nothing: the ledger, the cell texts and the row array must outlive the
// WriteSheet call. The worker threads share it and only read it.
struct SheetRows {
    const LedgerColumns* ledger = nullptr;
    const CellTexts* persons = nullptr;
    const CellTexts* categories = nullptr;
    const RowRef* rows = nullptr;
    size_t count = 0;
};

struct Block {
    bool ok = true; // false when zlib refused the work
    QByteArray packed;
    uLong crc = 0;
    qint64 plainSize = 0;
    qint64 cutCells = 0;
};

// Raw deflate of one piece of a member; a piece that is not the last ends on a byte boundary
// without the final mark, so that the pieces joined are one deflate stream.
Block Deflated(const QByteArray& plain, bool last)
{
    Block block;
    block.crc = crc32(0, reinterpret_cast<const Bytef*>(plain.constData()), uInt(plain.size()));
    block.plainSize = plain.size();
    z_stream stream{};
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        block.ok = false;
        return block;
    }
    block.packed.resize(qsizetype(deflateBound(&stream, uLong(plain.size())) + 16));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.packed.data());
    stream.avail_out = uInt(block.packed.size());
    // The bound leaves room for everything: the last piece must end its stream, the others take
    // every byte in.
    const int done = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    block.ok = (last ? done == Z_STREAM_END : done == Z_OK) && stream.avail_in == 0;
    block.packed.resize(block.packed.size() - qsizetype(stream.avail_out));
    // Ending a stream that was flushed but not finished is reported as data left behind.
    const int ended = deflateEnd(&stream);
    block.ok = block.ok && (ended == Z_OK || (!last && ended == Z_DATA_ERROR));
    return block;
}

// Whether the text begins or ends with white space, which a reader keeps only when told.
bool NeedsPreserve(const QByteArray& xml)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    // front and back need a text that is not empty, which the caller checks first. A carriage
    // return is looked for in its escaped form.
    return space(xml.front()) || space(xml.back()) || xml.startsWith("&#13;") || xml.endsWith("&#13;");
}

// Leaves the tag open, so that the caller can add a style or a type: column B and row 7 give the
// reference B7.
void AppendCellRef(QByteArray& out, char column, qint64 row)
{
    out += "<c r=\"";
    out += column;
    AppendInteger(out, row);
    out += '"';
}

// Rows [begin, end) of the sheet as XML, the first of them on sheet row `firstRow`.
// A record without any value gets no row element.
Block RowsBlock(const SheetRows& sheet, size_t begin, size_t end, qint64 firstRow, bool last)
{
    QByteArray xml;
    xml.reserve(qsizetype(end - begin) * 160);
    qint64 cut = 0;
    QByteArray cells;
    for (size_t i = begin; i < end; ++i) {
        const qint32 index = sheet.rows[i].Index();
        const LedgerColumns& ledger = *sheet.ledger;
        const qint64 row = firstRow + qint64(i - begin);
        cells.clear();
        if (const qint32 packed = ledger.PackedDate(index); packed != RecordImage::kNoDate) {
            AppendCellRef(cells, 'A', row);
            if (packed >= kFirstCountedDay) {
                cells += " s=\"2\"><v>";
                AppendInteger(cells, SpreadsheetDayNumber(ledger.Date(index)));
                cells += "</v></c>";
            } else {
                cells += " t=\"inlineStr\"><is><t>";
                AppendIsoDate(cells, packed);
                cells += "</t></is></c>";
            }
        }
        if (const double amount = ledger.Amount(index); !std::isnan(amount)) {
            AppendCellRef(cells, 'B', row);
            cells += " s=\"3\"><v>";
            AppendShortest(cells, amount);
            cells += "</v></c>";
        }
        const auto text = [&](char column, const QByteArray& content) {
            if (content.isEmpty())
                return;
            AppendCellRef(cells, column, row);
            cells +=
                NeedsPreserve(content) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
            cells += content;
            cells += "</t></is></c>";
        };
        const auto few = [&](char column, const CellTexts& texts, quint32 id) {
            if (id == LedgerColumns::kNoText)
                return;
            text(column, texts.xml[id]);
            cut += texts.cut[id];
        };
        few('C', *sheet.persons, ledger.PersonId(index));
        few('D', *sheet.categories, ledger.CategoryId(index));
        QByteArray note;
        cut += AppendXmlText(note, ledger.NoteView(index), kMaxCellText);
        text('E', note);
        if (cells.isEmpty())
            continue;
        xml += "<row r=\"";
        AppendInteger(xml, row);
        xml += "\">";
        xml += cells;
        xml += "</row>";
    }
    if (last)
        xml += SheetEnd();
    Block block = Deflated(xml, last);
    block.cutCells = cut;
    return block;
}

// Column widths in characters of the default font, each fitting its longest text.
std::array<double, 5> Widths(const SheetRows& sheet)
{
    std::array<double, 5> widths{};
    const QStringList& titles = SheetTitles();
    for (size_t c = 0; c < widths.size(); ++c)
        widths[c] = TextWidth(titles[qsizetype(c)]);
    // A date shown as yyyy-mm-dd takes ten characters, so the dates themselves need no measuring.
    widths[0] = std::max(widths[0], 10.0);
    // A name counts only if a row of this sheet uses it; the flags spare comparing it again for
    // further rows.
    std::vector<bool> personSeen(sheet.persons->width.size()), categorySeen(sheet.categories->width.size());
    for (size_t i = 0; i < sheet.count; ++i) {
        const LedgerColumns& ledger = *sheet.ledger;
        const qint32 index = sheet.rows[i].Index();
        if (const double amount = ledger.Amount(index); !std::isnan(amount)) {
            // The largest double has 309 digits before the point; with a sign, the point and two
            // decimals that makes 313 characters, so to_chars has room.
            std::array<char, 400> digits{};
            const auto end =
                std::to_chars(digits.data(), digits.data() + digits.size(), amount, std::chars_format::fixed, 2);
            widths[1] = std::max(widths[1], double(end.ptr - digits.data()));
        }
        if (const quint32 id = ledger.PersonId(index); id != LedgerColumns::kNoText && !personSeen[id]) {
            personSeen[id] = true;
            widths[2] = std::max(widths[2], sheet.persons->width[id]);
        }
        if (const quint32 id = ledger.CategoryId(index); id != LedgerColumns::kNoText && !categorySeen[id]) {
            categorySeen[id] = true;
            widths[3] = std::max(widths[3], sheet.categories->width[id]);
        }
        // Once a note reaches the maximum, longer ones cannot change the column, and measuring
        // stops.
        if (widths[4] < kMaxColumnWidth)
            widths[4] = std::max(widths[4], TextWidth(ledger.NoteView(index)));
    }
    return widths;
}

// The target the archive goes to, and the first write it refused.
struct ZipSink {
    ExportTarget& target;
    Outcome<> written;
};

// The archive written straight to the target's file.
struct ZipOnTarget {
    static voidpf Open(voidpf opaque, const void*, int) { return opaque; }
    static uLong Read(voidpf, voidpf, void*, uLong) { return 0; }
    static uLong Write(voidpf, voidpf stream, const void* buffer, uLong size)
    {
        ZipSink& sink = *static_cast<ZipSink*>(stream);
        if (sink.written)
            sink.written = sink.target.Write(static_cast<const char*>(buffer), size);
        return sink.written ? size : 0;
    }
    static ZPOS64_T Tell(voidpf, voidpf stream)
    {
        return ZPOS64_T(::lseek(static_cast<ZipSink*>(stream)->target.Descriptor(), 0, SEEK_CUR));
    }
    static long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        const int whence = origin == ZLIB_FILEFUNC_SEEK_SET   ? SEEK_SET
                           : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                              : SEEK_CUR;
        return ::lseek(static_cast<ZipSink*>(stream)->target.Descriptor(), off_t(offset), whence) < 0 ? -1 : 0;
    }
    static int Close(voidpf, voidpf) { return 0; }
    static int Error(voidpf, voidpf stream) { return static_cast<ZipSink*>(stream)->written ? 0 : 1; }
};

class WorkbookZip final {
public:
    explicit WorkbookZip(ExportTarget& target) : sink_{target, {}}
    {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = &ZipOnTarget::Open;
        functions.zread_file = &ZipOnTarget::Read;
        functions.zwrite_file = &ZipOnTarget::Write;
        functions.ztell64_file = &ZipOnTarget::Tell;
        functions.zseek64_file = &ZipOnTarget::Seek;
        functions.zclose_file = &ZipOnTarget::Close;
        functions.zerror_file = &ZipOnTarget::Error;
        functions.opaque = &sink_;
        zip_ = zipOpen2_64("workbook", APPEND_STATUS_CREATE, nullptr, &functions);
        const QDateTime now = QDateTime::currentDateTime();
        info_.tmz_date = {uInt(now.time().second()), uInt(now.time().minute()),    uInt(now.time().hour()),
                          uInt(now.date().day()),    uInt(now.date().month() - 1), uInt(now.date().year())};
    }
    ~WorkbookZip()
    {
        if (zip_)
            zipClose(zip_, nullptr);
    }

    bool Ok() const { return zip_ && ok_; }

    void Small(const char* name, const QByteArray& content)
    {
        ok_ = Ok() &&
              zipOpenNewFileInZip64(zip_, name, &info_, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, kDeflateLevel,
                                    0) == ZIP_OK &&
              zipWriteInFileInZip(zip_, content.constData(), unsigned(content.size())) == ZIP_OK &&
              zipCloseFileInZip(zip_) == ZIP_OK;
    }

    // A member made of deflated pieces given one after the other.
    void BeginPieces(const char* name, bool large)
    {
        ok_ = Ok() && zipOpenNewFileInZip2_64(zip_, name, &info_, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                              kDeflateLevel, 1, large ? 1 : 0) == ZIP_OK;
        crc_ = crc32(0, nullptr, 0);
        plainSize_ = 0;
    }
    void Piece(const Block& block)
    {
        ok_ = Ok() && block.ok &&
              zipWriteInFileInZip(zip_, block.packed.constData(), unsigned(block.packed.size())) == ZIP_OK;
        crc_ = crc32_combine(crc_, block.crc, block.plainSize);
        plainSize_ += block.plainSize;
    }
    void EndPieces() { ok_ = Ok() && zipCloseFileInZipRaw64(zip_, ZPOS64_T(plainSize_), crc_) == ZIP_OK; }

    Outcome<> Close()
    {
        const bool closed = zip_ && zipClose(zip_, nullptr) == ZIP_OK;
        zip_ = nullptr;
        ok_ = ok_ && closed;
        if (!sink_.written)
            return sink_.written;
        if (!ok_)
            return sink_.target.Failure(QStringLiteral("无法写出工作簿"));
        return {};
    }

private:
    ZipSink sink_;
    zipFile zip_ = nullptr;
    zip_fileinfo info_{};
    bool ok_ = true;
    uLong crc_ = 0;
    qint64 plainSize_ = 0;
};

// One sheet's member: its head, its rows in blocks made on several threads at once, its end.
bool WriteSheet(WorkbookZip& zip, int number, const SheetRows& sheet, bool selected, size_t rowsPerBlock,
                qint64& cutCells)
{
    // The zip64 form from the most XML the sheet can make: over 4 GiB, or near enough that
    // deflate's few bytes per block could take it there, needs it.
    qint64 bound = 64 * 1024;
    for (size_t i = 0; i < sheet.count; ++i) {
        const qint32 index = sheet.rows[i].Index();
        const auto textBytes = [](const CellTexts& texts, quint32 id) {
            return id == LedgerColumns::kNoText ? 0 : qint64(texts.xml[id].size());
        };
        bound += kRowMarkupBound + textBytes(*sheet.persons, sheet.ledger->PersonId(index)) +
                 textBytes(*sheet.categories, sheet.ledger->CategoryId(index)) +
                 std::min<qint64>(sheet.ledger->NoteView(index).size(), kMaxCellText) * kUnitBound;
    }
    const bool large = bound + bound / 256 >= 0xFFFFFFFFLL;
    const QByteArray name = "xl/worksheets/sheet" + QByteArray::number(number) + ".xml";
    zip.BeginPieces(name.constData(), large);
    const size_t blocks = (sheet.count + rowsPerBlock - 1) / rowsPerBlock;
    zip.Piece(Deflated(SheetHead(Widths(sheet), selected), false));
    if (blocks == 0)
        zip.Piece(Deflated(SheetEnd(), true));
    InOrderOnThreads(
        blocks,
        [&sheet, blocks, rowsPerBlock](size_t number) {
            const size_t begin = number * rowsPerBlock;
            return RowsBlock(sheet, begin, std::min(sheet.count, begin + rowsPerBlock), qint64(begin) + 2,
                             number + 1 == blocks);
        },
        [&](const Block& block) {
            cutCells += block.cutCells;
            zip.Piece(block);
            return zip.Ok();
        });
    zip.EndPieces();
    return zip.Ok();
}

} // namespace

Outcome<qint64> WriteXlsx(const FindData& data, const std::vector<RowRef>& rows, ExportTarget& target,
                          const XlsxShape& shape)
{
    qint64 cutCells = 0;
    for (const auto& ledger : data.ledgers)
        ledger->LoadNotes();
    WorkbookZip zip(target);
    QStringList sheetNames;
    for (const LedgerKind kind : kLedgerKinds) {
        const LedgerColumns& ledger = data.Ledger(kind);
        const CellTexts persons = MakeCellTexts(ledger.PersonTexts());
        const CellTexts categories = MakeCellTexts(ledger.CategoryTexts());
        std::vector<RowRef> own;
        std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(own),
                     [kind](RowRef r) { return r.Kind() == kind; });
        for (size_t begin = 0, part = 1; begin < own.size() || part == 1; begin += shape.rowsPerSheet, ++part) {
            const SheetRows sheet{&ledger, &persons, &categories, own.data() + begin,
                                  std::min(own.size() - begin, shape.rowsPerSheet)};
            sheetNames << KindName(kind) + (part > 1 ? QString::number(part) : QString());
            if (!WriteSheet(zip, int(sheetNames.size()), sheet, sheetNames.size() == 1, shape.rowsPerBlock, cutCells)) {
                const Outcome<> closed = zip.Close();
                return closed ? target.Failure(QStringLiteral("无法写出工作簿")) : FailureReason{closed.Reason()};
            }
        }
    }
    zip.Small("[Content_Types].xml", ContentTypes(int(sheetNames.size())));
    zip.Small("_rels/.rels", PackageRelations());
    zip.Small("xl/workbook.xml", WorkbookXml(sheetNames));
    zip.Small("xl/_rels/workbook.xml.rels", WorkbookRelations(int(sheetNames.size())));
    zip.Small("xl/styles.xml", StylesXml());
    if (const Outcome<> closed = zip.Close(); !closed)
        return FailureReason{closed.Reason()};
    return cutCells;
}
