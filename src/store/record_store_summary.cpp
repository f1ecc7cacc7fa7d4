// The record store's summaries: the companions of the ledgers, checked against the files as they
// are now and made afresh from an image read whole.

#include "store/record_store.h"

#include "store/ledger_files.h"
#include "store/open_file.h"
#include "store/record_store_summary.h"
#include "store/summary_companion.h"

std::optional<LedgerKind> LedgerKindOfPath(const QString& path)
{
    for (const LedgerKind kind : kLedgerKinds)
        if (path == LedgerPath(kind))
            return kind;
    return std::nullopt;
}

void KeepSummaryOf(const QString& path, OpenFile& file, LedgerKind kind)
{
    // The key is taken before the image is found current: a commit after the image was read
    // makes the image not current, whether it came before the key or after it.
    const std::optional<SummaryKey> key = SummaryKeyOf(path);
    if (!key)
        return;
    if (const Outcome<KeptSummary> kept = ReadCompanion(path); kept && kept->key == *key)
        return;
    if (!file.StillCurrent(path))
        return;
    // The first records' notes are read from the file: it must still be the image's after them.
    if (const std::optional<LedgerSummary> summary = SummaryOfImage(*file.image, file, kind);
        summary && file.StillCurrent(path))
        (void)WriteCompanion(path, KeptSummary{*key, *summary}); // without one the figures are read whole
}

std::shared_ptr<const LedgerSummary> RecordStore::CurrentSummary(const QString& path)
{
    const std::optional<SummaryKey> now = SummaryKeyOf(path);
    if (!now) {
        summaries_.erase(path);
        return nullptr;
    }
    std::shared_ptr<const KeptSummary>& kept = summaries_[path];
    if (!kept || !(kept->key == *now)) {
        Outcome<KeptSummary> read = ReadCompanion(path);
        if (!read || !(read->key == *now)) {
            summaries_.erase(path);
            return nullptr;
        }
        kept = std::make_shared<const KeptSummary>(read.Take());
    }
    return std::shared_ptr<const LedgerSummary>(kept, &kept->summary);
}

std::shared_ptr<const LedgerSummary> RecordStore::SummaryWhileReading(const QString& path)
{
    const auto read = reading_.find(path);
    if (read == reading_.end() || read->second.file.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        return nullptr;
    std::shared_ptr<const LedgerSummary> summary = CurrentSummary(path);
    return summary && summary->first ? summary : nullptr;
}

void RecordStore::KeepSummaries()
{
    for (const auto& [path, file] : kept_)
        if (const std::optional<LedgerKind> kind = LedgerKindOfPath(path))
            KeepSummaryOf(path, *file, *kind);
}
