/*
 * Tracks which change-log numbers have been read and which gaps may still fill. Take rebuilds the
 * list of gaps from each read, and Settle then derives the settled number from the lowest gap.
 */
#include "sync/log_position.h"

#include <algorithm>
#include <iterator>
#include <utility>

LogPosition::LogPosition(qint64 last, std::vector<Open> missing) : settled_(0), read_(last), open_(std::move(missing))
{
    Settle();
}

bool LogPosition::Opens(const std::vector<qint64>& found, qint64 last) const
{
    if (last <= read_)
        return false;
    const auto from = std::upper_bound(found.begin(), found.end(), read_);
    const auto to = std::upper_bound(from, found.end(), last);
    // Fewer numbers found above Read() than the span holds means a gap: with 10 read and last 13,
    // finding 11 and 13 gives 2 < 3.
    return std::distance(from, to) < last - read_;
}

void LogPosition::Take(const std::vector<qint64>& found, qint64 last, qint64 oldestRunning, qint64 writersBelow)
{
    std::vector<Open> open;
    // The runs of first…to that the read did not find.
    const auto missing = [&](qint64 first, qint64 to, qint64 below) {
        // For first 5, to 9 and found 6 and 7, this leaves the ranges 5 to 5 and 8 to 9.
        qint64 next = first;
        for (auto seq = std::lower_bound(found.begin(), found.end(), first); seq != found.end() && *seq <= to; ++seq) {
            if (*seq > next)
                open.push_back({next, *seq - 1, below});
            next = *seq + 1;
        }
        if (next <= to)
            open.push_back({next, to, below});
    };
    // A number still missing once every transaction that may hold it has ended never comes.
    for (const Open& range : open_)
        if (range.writersBelow > oldestRunning)
            missing(range.first, range.last, range.writersBelow);
    if (last > read_) {
        missing(read_ + 1, last, writersBelow);
        read_ = last;
    }
    open_ = std::move(open);
    Settle();
}
