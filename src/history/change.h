#pragma once

#include "base/outcome.h"

#include <QString>

class RecordStore;

// One change the user confirmed, which can be taken back and made again. Each direction is a
// durable change of its own, and goes ahead only if the records still hold the values that the
// other direction left in them: when they do not (or a record is in the way) the failure is
// ChangedElsewhereReason(), and nothing was written.
class UndoableChange {
public:
    virtual ~UndoableChange() = default;
    // What the change did, as the menu names it: "删除 本次进帐:300".
    virtual QString Description() const = 0;
    virtual Outcome<> Undo(RecordStore& store) = 0;
    virtual Outcome<> Redo(RecordStore& store) = 0;
};
