#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

#include "base/outcome.h"
#include "web/phone_entry.h"

class RecordStore;

// data/手机记账.edb: the id of every entry a phone booked, with the phone and the ledger.
QString BookedIdsPath();

enum class Booking { Booked, BookedBefore };

struct PhoneBooking {
    PhoneEntry entry;
    QString phone;
};

// Books phones' entries, each id at most once: the records into their ledger and their ids
// into the ids' file in one durable transaction per ledger under the write lock of both, after
// looking for the ids under that lock, so that a resend, a second tab or a second program never
// books one twice (an id twice among the entries is booked once too). The ids' file is made when
// missing. After the commit, tells an open window what was booked (web/booking_notices.h).
// Returns, once the commits are on the disk, what became of each entry, in order.
std::vector<Outcome<Booking>> BookEntries(RecordStore& store, const std::vector<PhoneBooking>& entries,
                                          const QDateTime& now);
