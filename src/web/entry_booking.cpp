#include "web/entry_booking.h"

#include <QFileInfo>
#include <QSet>

#include <map>

#include "base/base_paths.h"
#include "store/data_file_list.h"
#include "store/record_store.h"
#include "web/booking_notices.h"

namespace {

const DataFile& IdsFile() { return DataFiles()[DataFileIndex(DataFileUse::PhoneEntries)]; }

QSet<QString> IdsOf(const RecordTable& ids)
{
    QSet<QString> held;
    const int column = ids.ColumnOf(QStringLiteral("编号"));
    for (qint64 i = 0; i < ids.Count(); ++i)
        held.insert(AsText(ids.Value(i, column)));
    return held;
}

// The entries newly booked, with the row ids the applied set gave them: each ledger's inserts
// are in the order of its entries.
std::vector<BookedEntry> BookedOf(const ChangeSet& applied, const std::vector<PhoneBooking>& entries,
                                  const std::vector<Outcome<Booking>>& outcomes)
{
    std::vector<BookedEntry> booked;
    std::map<QString, size_t> next;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (*outcomes[i] != Booking::Booked)
            continue;
        const PhoneEntry& entry = entries[i].entry;
        const QString path = LedgerPath(entry.kind);
        for (const FileChanges& changes : applied.Files())
            if (changes.path == path && next[path] < changes.inserts.size())
                booked.push_back({entry.kind, changes.inserts[next[path]++].rowId, entry.record, entries[i].phone});
    }
    return booked;
}

} // namespace

QString BookedIdsPath() { return DataPath(IdsFile().name); }

std::vector<Outcome<Booking>> BookEntries(RecordStore& store, const std::vector<PhoneBooking>& entries,
                                          const QDateTime& now)
{
    std::vector<Outcome<Booking>> outcomes(entries.size(), Booking::Booked);
    if (!QFileInfo::exists(BookedIdsPath())) {
        if (const Outcome<> made = RecordStore::Create(BookedIdsPath(), IdsFile().layout);
            !made && !QFileInfo::exists(BookedIdsPath())) {
            outcomes.assign(entries.size(), FailureReason{made.Reason()});
            return outcomes;
        }
    }
    // One change set over the ledgers and the id log, decided under their locks: an id already
    // in the log is booked before, by a resend, another tab or another program.
    QStringList paths = {BookedIdsPath()};
    for (const PhoneBooking& booking : entries)
        if (!paths.contains(LedgerPath(booking.entry.kind)))
            paths.push_back(LedgerPath(booking.entry.kind));
    const QString stamp = now.toUTC().toString(Qt::ISODate);
    const auto decide = [&](const RecordStore::LockedTables& locked) -> Outcome<ChangeSet> {
        QSet<QString> held = IdsOf(locked.at(BookedIdsPath()));
        ChangeSet set;
        for (size_t i = 0; i < entries.size(); ++i) {
            const PhoneEntry& entry = entries[i].entry;
            const bool before = held.contains(entry.id);
            outcomes[i] = before ? Booking::BookedBefore : Booking::Booked;
            if (before)
                continue;
            held.insert(entry.id);
            set.File(LedgerPath(entry.kind)).inserts.push_back({0, entry.record.Values()});
            set.File(BookedIdsPath()).inserts.push_back({0, {entry.id, entries[i].phone, KindName(entry.kind), stamp}});
        }
        return set;
    };
    const Outcome<ChangeSet> written = store.Apply(paths, decide);
    if (!written) {
        outcomes.assign(entries.size(), FailureReason{QStringLiteral("无法记账：%1").arg(written.Reason())});
        return outcomes;
    }
    // A window open on this base directory learns what it can take back.
    if (const Outcome<> told = TellBooked(BookedOf(*written, entries, outcomes)); !told)
        qWarning("qinghe-web: %s", qPrintable(told.Reason()));
    return outcomes;
}
