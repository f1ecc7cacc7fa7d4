#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>

#include <array>

// The fixed parts of an export workbook (Office Open XML, SpreadsheetML) around its sheets'
// rows. Cell styles: 0 plain, 1 the bold header, 2 a date (yyyy-mm-dd), 3 an amount (0.00).

inline constexpr double kMaxColumnWidth = 80.0;

// The width a text takes in a column, in characters of the default font: wide (CJK)
// characters take two.
double TextWidth(QStringView text);

const QStringList& SheetTitles(); // 日期, 金额, 家庭成员, 类别, 备注

// A sheet up to its first record row: the header row frozen, the columns as wide as their
// longest text (in characters, at most kMaxColumnWidth). `selected`: the sheet shown first.
QByteArray SheetHead(const std::array<double, 5>& widths, bool selected);
QByteArray SheetEnd();

QByteArray ContentTypes(int sheets);
QByteArray PackageRelations();
QByteArray WorkbookXml(const QStringList& sheetNames);
QByteArray WorkbookRelations(int sheets);
QByteArray StylesXml();
