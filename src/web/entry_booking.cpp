#include "web/entry_booking.h"

#include <QFileInfo>

#include "base/base_paths.h"
#include "store/data_file_list.h"
#include "store/record_store.h"

namespace {

const DataFile& IdsFile() { return DataFiles()[DataFileIndex(DataFileUse::PhoneEntries)]; }

bool HoldsId(const RecordTable& ids, const QString& id)
{
    const int column = ids.ColumnOf(QStringLiteral("编号"));
    for (qint64 i = 0; i < ids.Count(); ++i)
        if (AsText(ids.Value(i, column)) == id)
            return true;
    return false;
}

} // namespace

QString BookedIdsPath() { return DataPath(IdsFile().name); }

Outcome<Booking> BookEntry(RecordStore& store, const PhoneEntry& entry, const QString& phone, const QDateTime& now)
{
    if (!QFileInfo::exists(BookedIdsPath())) {
        if (const Outcome<> made = RecordStore::Create(BookedIdsPath(), IdsFile().layout);
            !made && !QFileInfo::exists(BookedIdsPath()))
            return FailureReason{made.Reason()};
    }
    Booking booking = Booking::Booked;
    const auto decide = [&](const RecordTable& ids) -> Outcome<RecordStore::Batch> {
        if (HoldsId(ids, entry.id)) {
            booking = Booking::BookedBefore;
            return RecordStore::Batch{};
        }
        booking = Booking::Booked;
        const FieldValues id{entry.id, phone, KindName(entry.kind), now.toUTC().toString(Qt::ISODate)};
        return RecordStore::Batch{{entry.record.Values()}, {id}};
    };
    if (const Outcome<> written = store.AppendDecided(LedgerPath(entry.kind), BookedIdsPath(), decide); !written)
        return FailureReason{QStringLiteral("无法记账：%1").arg(written.Reason())};
    return booking;
}
