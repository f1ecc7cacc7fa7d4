#pragma once

#include "history/change.h"
#include "store/change_set.h"

#include <QString>

#include <memory>

// A confirmed change to record files, taken back as one step: undo applies the inverse of the
// set as it was applied (its inserts with the row ids they got), redo the inverse of that undo,
// each through RecordStore::Apply, so every file the change touched goes back or forward
// together, and only while each record still holds what the other direction left in it.
std::unique_ptr<UndoableChange> ChangeMade(ChangeSet applied, QString description);
