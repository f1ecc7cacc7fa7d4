#pragma once

#include <QFile>
#include <QString>

#include <vector>

#include "base/base_paths.h"
#include "base/outcome.h"
#include "store/ledger_files.h"

// What the service booked, for a window open on the same base directory, whose undo takes a
// phone's entry back like any change: one line of JSON per entry in web/手机记账通知.jsonl,
// appended after the commit. It is only a notice: the booking itself is the ledger and the ids'
// file, on the disk before the line is written; a line lost to a crash leaves that entry to be
// deleted by hand. An undo removes the record only while it still holds the values told here.
struct BookedEntry {
    LedgerKind kind = LedgerKind::Expense;
    qint64 rowId = 0;
    LedgerRecord record;
    QString phone;
};

// The file is kept small: once it passes kNoticesLimit bytes, its newest lines (at most
// kNoticesKept bytes) are written to a new file that is renamed in. Each line carries a number
// one above the line before it, across new files too, so that a reader knows which lines of a
// new file it has already taken.
inline constexpr qint64 kNoticesLimit = 256 * 1024;
inline constexpr qint64 kNoticesKept = 64 * 1024;

QString BookingNoticesPath(const QString& base = BaseDirectory());

// Appends the entries' lines, under an exclusive lock of the file, so that two services never
// give two lines one number.
Outcome<> TellBooked(const std::vector<BookedEntry>& entries, const QString& base = BaseDirectory());

// Follows the notices from what the file holds when it is made: each line told after that is
// given once. It keeps the file it reads open, so that a file replaced meanwhile is read to its
// end before its successor; from the successor it takes only lines numbered above the last one
// taken. A line is missed only when more than the limit less the kept bytes were told between
// two reads.
class BookingNoticeReader final {
public:
    explicit BookingNoticeReader(const QString& path);
    BookingNoticeReader(const BookingNoticeReader&) = delete;
    BookingNoticeReader& operator=(const BookingNoticeReader&) = delete;

    // The entries told since the last read, whole lines only; lines that are not notices are
    // passed over.
    std::vector<BookedEntry> ReadNew();

private:
    // Reads the open file from offset_ on; takes its lines numbered above last_ when take.
    void ReadOpen(bool take, std::vector<BookedEntry>* entries);
    bool OpenPath();

    QString path_;
    QFile file_;
    qint64 offset_ = 0;
    qint64 last_ = 0;
};
