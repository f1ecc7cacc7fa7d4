/*
 * Builds the XML parts of an xlsx workbook as UTF-8 text; nothing here writes a file. A sheet is
 * made in three steps: SheetHead leaves sheetData open after the title row, the caller appends
 * rows from row 2 on, and SheetEnd closes it. The remaining functions make the parts that tie the
 * package together. They refer to each other only by part names, relationship ids and style
 * positions, so these must agree across functions, and the same number of sheets must go to each.
 */
#include "find/xlsx_parts.h"

#include <algorithm>
#include <cmath>

#include "base/text_functions.h"
#include "find/export_text.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace of the r: prefix and as the stem of the relationship types, which
// append /officeDocument, /worksheet or /styles.
constexpr char kRelations[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPackageRelations[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// A width in characters as a workbook stores it: with the cell padding of the default font,
// whose digits are 7 pixels wide, in 1/256 of a character.
QByteArray StoredWidth(double characters)
{
    // For 12 characters: (84 + 5) / 7 = 12.714..., times 256 is 3254.86, cut to 3254, and divided
    // by 256 again gives 12.7109375.
    const double stored = std::floor((characters * 7.0 + 5.0) / 7.0 * 256.0) / 256.0;
    QByteArray text;
    AppendShortest(text, stored);
    return text;
}

} // namespace

// Stops once the width is past the maximum, so long notes cost little. The result is then just
// some value above the limit, which is enough because SheetHead caps it.
double TextWidth(QStringView text)
{
    double width = 0;
    for (const QChar c : text) {
        width += CharacterColumns(c);
        if (width > kMaxColumnWidth)
            break;
    }
    return width;
}

// The order sets the columns A to E, and the widths given to SheetHead must follow it. The list is
// built on first use and lives to the end of the program, so the reference stays valid.
const QStringList& SheetTitles()
{
    static const QStringList titles{QStringLiteral("日期"), QStringLiteral("金额"), QStringLiteral("家庭成员"),
                                    QStringLiteral("类别"), QStringLiteral("备注")};
    return titles;
}

// The parts of a worksheet have a fixed order in the format: views, default row height, columns,
// then the data. The pane keeps row 1 in place while the rest scrolls.
QByteArray SheetHead(const std::array<double, 5>& widths, bool selected)
{
    QByteArray xml(kDeclaration);
    xml += QByteArray("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelations + "\">";
    xml += QByteArray("<sheetViews><sheetView ") + (selected ? "tabSelected=\"1\" " : "") +
           "workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
           "state=\"frozen\"/><selection pane=\"bottomLeft\"/></sheetView></sheetViews>";
    xml += "<sheetFormatPr defaultRowHeight=\"15\"/><cols>";
    for (size_t c = 0; c < widths.size(); ++c) {
        const QByteArray column = QByteArray::number(qulonglong(c + 1));
        // Two characters of room are added before the cap, so a text near the limit gets less.
        // StoredWidth adds its padding after the cap.
        xml += "<col min=\"" + column + "\" max=\"" + column + "\" width=\"" +
               StoredWidth(std::min(widths[c] + 2.0, kMaxColumnWidth)) + "\" customWidth=\"1\"/>";
    }
    xml += "</cols><sheetData><row r=\"1\">";
    const QStringList& titles = SheetTitles();
    for (qsizetype c = 0; c < titles.size(); ++c) {
        // The column is a single letter, which holds up to 26 columns. Style 1 is the bold one in
        // StylesXml. Inline strings keep the text in the cell itself, so the workbook needs no
        // shared strings part.
        xml += QByteArray("<c r=\"") + char('A' + c) + "1\" s=\"1\" t=\"inlineStr\"><is><t>";
        AppendXmlText(xml, titles[c], titles[c].size());
        xml += "</t></is></c>";
    }
    xml += "</row>";
    return xml;
}

QByteArray SheetEnd()
{
    return "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/></worksheet>";
}

// The sheet parts are named sheet1.xml, sheet2.xml and so on, and must match the targets in
// WorkbookRelations. The package must store each part under the name listed here.
QByteArray ContentTypes(int sheets)
{
    QByteArray xml(kDeclaration);
    xml += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    for (int s = 1; s <= sheets; ++s)
        xml += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(s) +
               ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    xml += "</Types>";
    return xml;
}

// The entry point of the package: a reader finds the workbook through this relationship. Its
// target is relative to the package root, and its rId1 is separate from the rId1 in
// WorkbookRelations, as ids count only within their own part.
QByteArray PackageRelations()
{
    return QByteArray(kDeclaration) + "<Relationships xmlns=\"" + kPackageRelations +
           "\"><Relationship Id=\"rId1\" Type=\"" + kRelations +
           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

// The sheet at position s gets rId(s + 1), which WorkbookRelations resolves to the worksheet file
// of the same number. The list order is thus also the order of the tabs.
QByteArray WorkbookXml(const QStringList& sheetNames)
{
    QByteArray xml(kDeclaration);
    xml += QByteArray("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelations +
           "\"><bookViews><workbookView/></bookViews><sheets>";
    for (qsizetype s = 0; s < sheetNames.size(); ++s) {
        const QByteArray number = QByteArray::number(s + 1);
        xml += "<sheet name=\"";
        AppendXmlText(xml, sheetNames[s], sheetNames[s].size());
        xml += "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
    }
    xml += "</sheets></workbook>";
    return xml;
}

// Targets are relative to the xl folder, where the workbook lies.
QByteArray WorkbookRelations(int sheets)
{
    QByteArray xml(kDeclaration);
    xml += QByteArray("<Relationships xmlns=\"") + kPackageRelations + "\">";
    for (int s = 1; s <= sheets; ++s)
        xml += "<Relationship Id=\"rId" + QByteArray::number(s) + "\" Type=\"" + kRelations +
               "/worksheet\" Target=\"worksheets/sheet" + QByteArray::number(s) + ".xml\"/>";
    // The styles take the id after the last sheet, so sheet ids can start at 1: with two sheets,
    // the styles are rId3.
    xml += "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) + "\" Type=\"" + kRelations +
           "/styles\" Target=\"styles.xml\"/></Relationships>";
    return xml;
}

// Cells pick a style by its position in cellXfs: 0 plain, 1 bold, 2 date, 3 amount with two
// decimals. A new style therefore belongs at the end, with the count raised, or existing cells
// change their look. Custom number formats start at 164 because lower ids are reserved for
// built-in ones, and the first two fills are ones that Excel expects in these places.
QByteArray StylesXml()
{
    return QByteArray(kDeclaration) + "<styleSheet xmlns=\"" + kMain +
           "\">"
           "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"0.00\"/></numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}
