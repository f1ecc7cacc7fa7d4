#pragma once

#include <QString>

class RecordStore;

// How taking back or making again a change ended.
enum class ChangeResult {
    Done,
    // A record no longer holds the values this change gave it (or a record is in its way):
    // another program changed the file, and nothing was written.
    ChangedElsewhere,
    // The file did not open or refused the write; nothing was written.
    Failed,
};

// One change the user confirmed, which can be taken back and made again. Each direction is a
// durable change of its own, and goes ahead only if the records still hold the values that the
// other direction left in them.
class UndoableChange {
public:
    virtual ~UndoableChange() = default;
    // What the change did, as the menu names it: "删除 本次进帐:300".
    virtual QString Description() const = 0;
    virtual ChangeResult Undo(RecordStore& store) = 0;
    virtual ChangeResult Redo(RecordStore& store) = 0;
};
