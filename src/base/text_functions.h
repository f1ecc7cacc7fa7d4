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

// The text up to its first line break and at most `limit` characters long, followed by "…"
// when anything was left out: a one-line stand-in for a text that may be long.
QString FirstLine(QStringView text, qsizetype limit);

// The length of the longest stretch between two places where a line may break (a word with
// the spaces after it; one character of Chinese). Wrapping at word boundaries costs the square
// of this length, so a text box wraps a text with a very long stretch anywhere instead.
qsizetype LongestUnbreakableRun(const QString& text);

// A count as the messages show it, grouped by thousands: "3,000,033".
QString CountText(qint64 count);

// A share of a whole (0.25) as the charts and reports show it: "25.0%".
inline QString PercentText(double share) { return QString::number(share * 100.0, 'f', 1) + u'%'; }

// The columns a character takes in a monospaced listing: 2 for the wide characters of Chinese
// text (from U+1100 on), 1 for the others.
inline int CharacterColumns(QChar c) { return c.unicode() >= 0x1100 ? 2 : 1; }
