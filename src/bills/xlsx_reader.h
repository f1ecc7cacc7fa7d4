#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <QStringList>

#include <vector>

// The first sheet of an .xlsx workbook as rows of cell texts (shared strings resolved, numbers
// as written), each row with its sheet row number. Cells missing between others read "".
struct SheetRow {
    int line = 0; // the sheet's row number
    QStringList fields;
    quint32 numberCells = 0; // bit i set: field i is stored as a number (times as day numbers)
};
struct SheetResult {
    std::vector<SheetRow> rows;
    QString error; // why the workbook could not be read; empty on success
};

// Bills have a dozen or so columns and rarely a text longer than a line: a cell placed further
// right is ignored and a longer text is cut, so that a sheet that repeats one huge shared string
// in every cell costs no more than the cut. A workbook with more rows or shared strings is
// refused (a bill holds at most kMaxBillRows transactions).
inline constexpr qsizetype kMaxSheetColumns = 32; // fits SheetRow::numberCells
inline constexpr qsizetype kMaxCellLength = 1024;
inline constexpr qsizetype kMaxSheetRows = 250000;
inline constexpr qsizetype kMaxSharedStrings = 2000000;

// A part with a document type declaration is refused: workbooks never carry one, and its entities
// could expand a small part without bound.
// The whole workbook is in memory already (its size is checked by the caller); the XML inside
// is read as it is inflated, and reading stops with an error once more than kMaxInflatedBytes
// have come out of the archive, so a small archive that inflates to gigabytes costs at most
// about twice that (one XML text held whole as UTF-16 while it is read). A bill of 200,000 rows
// inflates to some 80 MB.
inline constexpr qint64 kMaxInflatedBytes = 128LL * 1024 * 1024;
SheetResult ReadFirstSheet(const QByteArray& workbook);
