// DateText of any date reads back to the same year, month and day, and the month and year
// matchers agree with the text comparison they stand for.

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/text_functions.h"
#include "stats/period.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    quint32 julian = 0;
    std::memcpy(&julian, data, sizeof julian);
    const QDate date = QDate::fromJulianDay(qint64(julian % 3652059u) + 1721426); // years 1 to 9999
    const QString text = DateText(date);
    static const QRegularExpression form(QStringLiteral("^(\\d{4})年(\\d{1,2})月(\\d{1,2})日$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch() || match.captured(1).toInt() != date.year() || match.captured(2).toInt() != date.month() ||
        match.captured(3).toInt() != date.day())
        std::abort();
    const QString keys = QString::fromUtf8(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    const QString year = keys.left(keys.size() / 2);
    const QString month = keys.mid(keys.size() / 2);
    if (InMonth(date, year, month) != (MonthPrefix(text) == MonthKey(year, month)) ||
        InYear(date, year) != (YearPrefix(text) == YearKey(year)))
        std::abort();
    return 0;
}
