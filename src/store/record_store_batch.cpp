// Many records to a file and its companion, as one change set.

#include "store/record_store.h"

Outcome<> RecordStore::AppendBatch(const QString& path, const std::vector<FieldValues>& records,
                                   const QString& companionPath, const std::vector<FieldValues>& companionRecords)
{
    if (path == companionPath)
        return FailureReason{QStringLiteral("a file cannot be its own companion")};
    ChangeSet set;
    for (const FieldValues& values : records)
        set.File(path).inserts.push_back({0, values});
    for (const FieldValues& values : companionRecords)
        set.File(companionPath).inserts.push_back({0, values});
    set.File(path);
    set.File(companionPath);
    const Outcome<ChangeSet> applied = Apply(set);
    if (!applied)
        return FailureReason{applied.Reason()};
    return {};
}
