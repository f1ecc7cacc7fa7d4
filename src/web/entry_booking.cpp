#include "web/entry_booking.h"

#include <QFileInfo>
#include <QSet>

#include "base/base_paths.h"
#include "store/data_file_list.h"
#include "store/record_store.h"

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
    for (const LedgerKind kind : kLedgerKinds) {
        std::vector<size_t> ofKind;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].entry.kind == kind)
                ofKind.push_back(i);
        if (ofKind.empty())
            continue;
        const auto decide = [&](const RecordTable& ids) -> Outcome<RecordStore::Batch> {
            QSet<QString> held = IdsOf(ids);
            RecordStore::Batch batch;
            for (const size_t i : ofKind) {
                const PhoneEntry& entry = entries[i].entry;
                outcomes[i] = held.contains(entry.id) ? Booking::BookedBefore : Booking::Booked;
                if (held.contains(entry.id))
                    continue;
                held.insert(entry.id);
                batch.records.push_back(entry.record.Values());
                batch.companionRecords.push_back(
                    {entry.id, entries[i].phone, KindName(kind), now.toUTC().toString(Qt::ISODate)});
            }
            return batch;
        };
        if (const Outcome<> written = store.AppendDecided(LedgerPath(kind), BookedIdsPath(), decide); !written)
            for (const size_t i : ofKind)
                outcomes[i] = FailureReason{QStringLiteral("无法记账：%1").arg(written.Reason())};
    }
    return outcomes;
}
