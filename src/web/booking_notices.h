#pragma once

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

QString BookingNoticesPath(const QString& base = BaseDirectory());

Outcome<> TellBooked(const std::vector<BookedEntry>& entries, const QString& base = BaseDirectory());

// The entries told from *offset on, whole lines only; *offset moves past them. A file shorter
// than *offset was begun afresh and is read from its start; lines that are not notices are
// passed over.
std::vector<BookedEntry> ReadBooked(const QString& path, qint64* offset);
