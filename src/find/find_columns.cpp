/*
 * Supplies the column titles and turns one cell of a row into text, reading the ledger that the
 * row's kind selects.
 */
#include "find/find_columns.h"

#include <cmath>

#include "base/text_functions.h"

const QStringList& FindColumnTitles()
{
    // WriteCsv writes its fields in this same fixed order, so a column moved here must move there
    // and in FindColumn too.
    static const QStringList titles{QStringLiteral("日期"),     QStringLiteral("收/支"), QStringLiteral("金额"),
                                    QStringLiteral("家庭成员"), QStringLiteral("类别"),  QStringLiteral("备注")};
    return titles;
}

QString CellText(const FindData& data, RowRef row, FindColumn column)
{
    const LedgerColumns& ledger = data.Ledger(row.Kind());
    const qint32 index = row.Index();
    switch (column) {
    case FindColumn::Date:
        return DateText(ledger.Date(index));
    case FindColumn::Ledger:
        return KindName(row.Kind());
    case FindColumn::Amount:
        return std::isnan(ledger.Amount(index)) ? QString() : NumberToText(ledger.Amount(index));
    case FindColumn::Person:
        return ledger.Person(index);
    case FindColumn::Category:
        return ledger.Category(index);
    case FindColumn::Note:
        break;
    }
    // Note works whether or not the notes are loaded, so showing a cell does not force a pass over
    // them all.
    return ledger.Note(index);
}
