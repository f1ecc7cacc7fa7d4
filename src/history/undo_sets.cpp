/*
 * Undoes and redoes a set of record changes by applying its inverse. Each success stores the set
 * just applied, so the next call inverts that one: an insert is undone by a removal, whose inverse
 * inserts the record again.
 */
#include "history/undo_sets.h"

#include "store/record_store.h"

namespace {

class AppliedChange final : public UndoableChange {
public:
    AppliedChange(ChangeSet applied, QString description)
        : applied_(std::move(applied)), description_(std::move(description))
    {
    }
    QString Description() const override { return description_; }
    Outcome<> Undo(RecordStore& store) override { return TakeBack(store); }
    Outcome<> Redo(RecordStore& store) override { return TakeBack(store); }

private:
    // Either direction takes back what the last one applied.
    Outcome<> TakeBack(RecordStore& store)
    {
        Outcome<ChangeSet> applied = store.Apply(applied_.Inverse());
        if (!applied)
            return FailureReason{applied.Reason()};
        // A refused step returns above and keeps the old set, so it can be tried again.
        applied_ = applied.Take();
        return {};
    }

    ChangeSet applied_;
    QString description_;
};

} // namespace

std::unique_ptr<UndoableChange> ChangeMade(ChangeSet applied, QString description)
{
    return std::make_unique<AppliedChange>(std::move(applied), std::move(description));
}
