/*
 * Reads the first sheet of an xlsx workbook, which is a zip archive of XML members.
 * FirstSheetTarget finds the sheet's member through the workbook and its relations, SharedStrings
 * loads the texts that cells refer to by index, and ReadFirstSheet then walks the sheet's rows and
 * cells. All of them go through one Inflater, which feeds XML tokens to a visitor. A failure
 * travels as an error text, and each step runs only when the one before left none.
 */
#include "bills/xlsx_reader.h"

#include <QXmlStreamReader>

#include <functional>

#include "base/zip_archive.h"
#include "bills/text_decoding.h"

namespace {

constexpr qint64 kChunk = 64 * 1024;

// Holds a reference to the archive, which must outlive it. Use one object per workbook: the size
// limit is meant for all members together.
class Inflater {
public:
    explicit Inflater(ZipArchive& zip) : zip_(zip) {}

    // Feeds the archive member to the visitor token by token; an error text on failure.
    QString Stream(const QString& name, const std::function<void(QXmlStreamReader&)>& visit)
    {
        if (!zip_.OpenMember(name))
            return QStringLiteral("工作簿缺少 %1").arg(name);
        QXmlStreamReader xml;
        bool finished = false;
        while (!finished) {
            bool intact = true;
            const QByteArray chunk = zip_.Read(kChunk, intact);
            if (!intact)
                return QStringLiteral("%1 已损坏").arg(name);
            // The empty chunk still goes to the parser once. With finished set, a document that
            // breaks off is then reported instead of waiting for more data.
            if (chunk.isEmpty()) {
                finished = true;
            }
            // Never reset between members, and checked before the parser sees the chunk.
            inflated_ += chunk.size();
            if (inflated_ > kMaxInflatedBytes)
                return QStringLiteral("解压后的内容过大（可能是压缩炸弹）");
            xml.addData(chunk);
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.hasError())
                    break;
                // Entities are declared in a DTD, and nested ones could grow far beyond the bytes
                // counted above.
                if (xml.isDTD())
                    return QStringLiteral("%1 含有文档类型声明（DTD），不是一份账单").arg(name);
                visit(xml);
            }
            // A chunk may end in the middle of a tag. The parser reports that as a premature end
            // and resumes with the next addData.
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !finished)
                continue;
            // A visitor stops the reading with raiseError and its reason.
            if (xml.error() == QXmlStreamReader::CustomError)
                return xml.errorString();
            if (xml.hasError())
                return QStringLiteral("%1 不是有效的 XML").arg(name);
            if (xml.atEnd())
                break;
        }
        return {};
    }

private:
    ZipArchive& zip_;
    qint64 inflated_ = 0;
};

// "AB12" → 27 (0-based column of the cell reference); -1 when it names no column.
int ColumnOfReference(QStringView reference)
{
    // Base 26 with A as 1: for "AB12", A gives 1, B gives 1 * 26 + 2 = 28, and less one that is
    // 27. The digits end the loop. A fourth letter is refused, which also keeps the number small.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

QString FirstSheetTarget(Inflater& inflater, QString& error)
{
    QString relationId;
    error = inflater.Stream(QStringLiteral("xl/workbook.xml"), [&](QXmlStreamReader& xml) {
        if (relationId.isEmpty() && xml.isStartElement() && xml.name() == u"sheet") {
            // Compared by local name, since the attribute is written with a namespace prefix such
            // as r:id. The first sheet element with an id decides.
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                if (attribute.name() == u"id")
                    relationId = attribute.value().toString();
        }
    });
    if (!error.isEmpty())
        return {};
    if (relationId.isEmpty()) {
        error = QStringLiteral("工作簿里没有工作表");
        return {};
    }
    QString target;
    error = inflater.Stream(QStringLiteral("xl/_rels/workbook.xml.rels"), [&](QXmlStreamReader& xml) {
        if (target.isEmpty() && xml.isStartElement() && xml.name() == u"Relationship" &&
            xml.attributes().value(QLatin1String("Id")) == relationId)
            target = xml.attributes().value(QLatin1String("Target")).toString();
    });
    if (!error.isEmpty())
        return {};
    if (target.isEmpty()) {
        error = QStringLiteral("找不到第一个工作表");
        return {};
    }
    // A target is relative to the folder of workbook.xml: worksheets/sheet1.xml becomes
    // xl/worksheets/sheet1.xml. One with a leading slash starts at the archive's root, whose
    // member names have no slash.
    return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
}

// Appends text to a cell's text up to kMaxCellLength characters.
void AppendCut(QString& cell, QStringView text)
{
    if (cell.size() < kMaxCellLength)
        cell.append(CutText(text, kMaxCellLength - cell.size()));
}

// A string's position in the list is the index that cells use, so each si element adds an entry,
// even an empty one. Several t elements within one si are joined. A workbook without this member
// is no error.
QStringList SharedStrings(Inflater& inflater, ZipArchive& zip, QString& error)
{
    QStringList strings;
    if (!zip.Contains(QStringLiteral("xl/sharedStrings.xml")))
        return strings;
    QString current;
    bool inText = false;
    int phonetic = 0; // inside <rPh>: reading aids, not part of the text
    error = inflater.Stream(QStringLiteral("xl/sharedStrings.xml"), [&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            if (xml.name() == u"si")
                current.clear();
            else if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t")
                inText = phonetic == 0;
        } else if (xml.isEndElement()) {
            // Exactly kMaxSharedStrings entries are accepted; the next one stops the reading with
            // this message.
            if (xml.name() == u"si" && strings.size() == kMaxSharedStrings)
                xml.raiseError(QStringLiteral("工作簿的共享文本超过 %1 条").arg(kMaxSharedStrings));
            else if (xml.name() == u"si")
                strings.append(current);
            else if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == u"t")
                inText = false;
        } else if (xml.isCharacters() && inText) {
            AppendCut(current, xml.text());
        }
    });
    return strings;
}

} // namespace

// On failure the result may already hold some rows, so look at the error first.
SheetResult ReadFirstSheet(const QByteArray& workbook)
{
    SheetResult result;
    const std::unique_ptr<ZipArchive> zip = ZipArchive::Open(workbook);
    if (!zip) {
        result.error = QStringLiteral("不是 xlsx 工作簿（无法作为压缩包打开）");
        return result;
    }
    Inflater inflater(*zip);
    const QString sheet = FirstSheetTarget(inflater, result.error);
    if (!result.error.isEmpty())
        return result;
    const QStringList strings = SharedStrings(inflater, *zip, result.error);
    if (!result.error.isEmpty())
        return result;

    // The visitor sees one token at a time, so everything that spans tokens is kept out here.
    SheetRow row;
    bool inRow = false;
    int column = 0;
    QString type;
    QString value;
    bool inValue = false;
    bool badReference = false;
    result.error = inflater.Stream(sheet, [&](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == u"row") {
                // A row without a usable number follows the one before, as spreadsheet programs read it.
                const int number = xml.attributes().value(QLatin1String("r")).toInt();
                const int previous = result.rows.empty() ? 0 : result.rows.back().line;
                row = SheetRow{};
                row.line = number > 0 ? number : previous + 1;
                inRow = true;
                column = 0;
            } else if (name == u"c" && inRow) {
                const auto reference = xml.attributes().value(QLatin1String("r"));
                if (!reference.isEmpty()) {
                    // A cell without a reference takes the column after the cell before it. With
                    // A1, C1 and then a bare cell, the columns are 0, 2 and 3, and field 1 is
                    // filled with "".
                    column = ColumnOfReference(reference);
                    // Only noted here: the cell is skipped, and the error is set after the sheet
                    // has been read, unless another came first.
                    badReference |= column < 0;
                }
                type = xml.attributes().value(QLatin1String("t")).toString();
                value.clear();
            } else if (name == u"v" || (name == u"t" && type == u"inlineStr")) {
                inValue = true;
            }
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == u"v" || name == u"t") {
                inValue = false;
            } else if (name == u"c" && inRow && column >= 0 && column < kMaxSheetColumns) {
                QString text = value;
                if (type == u"s") {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    // An index that is no number or outside the list gives an empty cell, not an
                    // error.
                    text = ok && index >= 0 && index < strings.size() ? strings[index] : QString();
                }
                // A cell placed left of one read before takes its place rather than adding one.
                while (row.fields.size() < column)
                    row.fields.append(QString());
                if (column < row.fields.size())
                    row.fields[column] = text;
                else
                    row.fields.append(text);
                // One bit per column, so kMaxSheetColumns must not exceed 32. Column 2 has the bit
                // 4. The bit is cleared as well as set, because a text cell may replace a number
                // read earlier at the same place.
                const quint32 bit = quint32(1) << column;
                row.numberCells = type.isEmpty() || type == u"n" ? row.numberCells | bit : row.numberCells & ~bit;
                ++column;
            } else if (name == u"row") {
                // Counts the rows already stored, so exactly kMaxSheetRows rows are accepted.
                if (result.rows.size() == size_t(kMaxSheetRows))
                    xml.raiseError(QStringLiteral("工作表超过 %1 行，不是一份账单").arg(kMaxSheetRows));
                else
                    result.rows.push_back(std::move(row));
                inRow = false;
            }
        } else if (xml.isCharacters() && inValue) {
            // The text of one value can arrive in several tokens, so it is appended rather than
            // assigned.
            AppendCut(value, xml.text());
        }
    });
    if (result.error.isEmpty() && badReference)
        result.error = QStringLiteral("工作表的单元格位置无法识别");
    return result;
}
