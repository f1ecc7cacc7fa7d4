#pragma once

#include <QDate>

// Spreadsheet programs count days from 1899-12-30 (day 0), so that their day 60 is 1900-02-28
// and every later day number matches the calendar.
inline QDate SpreadsheetDayZero() { return QDate(1899, 12, 30); }
inline qint64 SpreadsheetDayNumber(const QDate& date) { return SpreadsheetDayZero().daysTo(date); }
