#pragma once

#include <QDate>
#include <QtGlobal>

// A date packed into one number, yyyymmdd, for passes over many dates; 0 for no date.
inline constexpr qint32 kNoPackedDate = 0;

inline qint32 PackDate(const QDate& date)
{
    if (!date.isValid() || date.year() < 1)
        return kNoPackedDate;
    return date.year() * 10000 + date.month() * 100 + date.day();
}

inline constexpr int PackedYear(qint32 packed) { return packed / 10000; }
inline constexpr int PackedMonth(qint32 packed) { return packed / 100 % 100; }
inline constexpr int PackedDay(qint32 packed) { return packed % 100; }

inline QDate UnpackDate(qint32 packed)
{
    if (packed == kNoPackedDate)
        return {};
    return QDate(PackedYear(packed), PackedMonth(packed), PackedDay(packed));
}
