#pragma once

#include <QtGlobal>

#include <vector>

// Where a cache stands in the family server's change log. A log number is taken when its row
// is written, not when its transaction commits, so a read of the log can find a number missing
// below the highest one there: a transaction still writing holds it, or one that rolled back
// did. Such a number stays open, and is looked for again, until every transaction that may hold
// it has ended. The cache has settled up to the number below the lowest one open.
class LogPosition final {
public:
    // The numbers from first to last that no read found, and a transaction id above that of
    // every transaction that may hold one of them.
    struct Open {
        qint64 first;
        qint64 last;
        qint64 writersBelow;
    };

    // From a number up to which the cache holds every row the log will ever have.
    explicit LogPosition(qint64 settled = 0) : settled_(settled), read_(settled) {}
    // After a read of the whole log in one snapshot: its highest number, the numbers up to it
    // that it did not hold (ascending), and a transaction id taken after the snapshot.
    LogPosition(qint64 last, std::vector<Open> missing);

    // Where the next start of the program reads the log from.
    qint64 Settled() const { return settled_; }
    // The highest number read.
    qint64 Read() const { return read_; }
    // The numbers open, ascending and apart: a read looks for them besides those above Read().
    const std::vector<Open>& OpenNumbers() const { return open_; }
    // Whether a log whose highest number is last can hold a row new to the cache.
    bool Behind(qint64 last) const { return last != read_ || !open_.empty(); }
    // Whether a read that found these numbers (ascending) in a log whose highest number is last
    // leaves a number above Read() open.
    bool Opens(const std::vector<qint64>& found, qint64 last) const;
    // Takes a read, in one snapshot, of the numbers above Read() and those open: the numbers
    // found (ascending), the highest number, and the oldest transaction id still running then
    // (pg_snapshot_xmin). When Opens(), writersBelow is a transaction id taken after the
    // snapshot: every transaction that was writing then has a lower one.
    void Take(const std::vector<qint64>& found, qint64 last, qint64 oldestRunning, qint64 writersBelow);

private:
    void Settle() { settled_ = open_.empty() ? read_ : open_.front().first - 1; }

    qint64 settled_;
    qint64 read_;
    std::vector<Open> open_;
};
