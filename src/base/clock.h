#pragma once

#include <QDateTime>

#include <functional>

// "Now" as the pages see it; tests put a fixed moment in its place.
using Clock = std::function<QDateTime()>;

inline Clock SystemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}
