#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

// The text, number and date conversions every page relies on. Qt Core only, so the
// record logic and the period matching can use them without a window.

// Plain decimal, no exponent, no grouping; the shortest form that reads back through
// TextToNumber as the same double. -0 reads "0"; a value that is not finite reads "0".
QString NumberToText(double value);

// The decimal number at the start of the text ("12.5 元" gives 12.5); the rest is ignored.
// Leading half-width and full-width spaces and one sign are taken; no number gives 0.
double TextToNumber(QStringView text);

// Removes half-width and full-width (U+3000) spaces at both ends.
QString Trim(QStringView text);

// "2008年3月5日": four-digit year, month and day without leading zeros. An invalid date
// gives the empty text.
QString DateText(const QDate& date);
