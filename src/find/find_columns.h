#pragma once

#include "find/find_filter.h"

#include <QString>
#include <QStringList>

// The columns of the result, in the order of the table and the exports.
enum class FindColumn { Date, Ledger, Amount, Person, Category, Note };
constexpr int kFindColumnCount = 6;
const QStringList& FindColumnTitles(); // 日期, 收/支, 金额, 家庭成员, 类别, 备注

// A cell as the table shows it: the date as DateText, the amount in the program's number form.
QString CellText(const FindData& data, RowRef row, FindColumn column);
