#pragma once

#include <QDateTime>
#include <QString>

#include "base/outcome.h"
#include "web/phone_entry.h"

class RecordStore;

// data/手机记账.edb: the id of every entry a phone booked, with the phone and the ledger.
QString BookedIdsPath();

enum class Booking { Booked, BookedBefore };

// Books a phone's entry at most once: the record into its ledger and its id into the ids'
// file in one durable transaction under the write lock of both, after looking for the id
// under that lock, so that a resend, a second tab or a second program never books it twice.
// The ids' file is made when missing. Returns once the commit is on the disk.
Outcome<Booking> BookEntry(RecordStore& store, const PhoneEntry& entry, const QString& phone, const QDateTime& now);
