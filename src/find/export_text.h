#pragma once

#include <QByteArray>
#include <QStringView>

// Fast text pieces of the exports, appended to a growing buffer without a string per value.

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendUtf8(QByteArray& out, QStringView text);
// A packed yyyymmdd date as 2026-12-20; nothing for 0 (no date).
void AppendIsoDate(QByteArray& out, qint32 packed);
// The amount as the program writes numbers: fixed notation, no exponent, as few digits as
// read back to the same double.
void AppendFixed(QByteArray& out, double value);
// The shortest text that reads back to the same double (may use an exponent, as XML allows).
void AppendShortest(QByteArray& out, double value);
void AppendInteger(QByteArray& out, qint64 value);

// Whether XML 1.0 can carry the character: tab, line feed, carriage return, U+0020 to U+D7FF,
// U+E000 to U+FFFD and U+10000 to U+10FFFF.
constexpr bool XmlAllows(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}
// Text as XML character data (&, < and > escaped, a carriage return as &#13; so that it is
// kept), a character XML does not allow as the sheet's own escape _xHHHH_ and a _ that would
// read as the start of one as _x005F_; an unpaired surrogate is left out. Cut after `limit`
// UTF-16 units of the text (never inside a character). True when it was cut.
bool AppendXmlText(QByteArray& out, QStringView text, qsizetype limit);
