#pragma once

#include "backup/checked_restore.h"
#include "base/clock.h"
#include "history/change.h"

#include <QString>

#include <memory>

// A confirmed restore, taken back as one step. Undo puts back the files the restore kept, redo
// the files the undo kept, each through the same checked, all-or-nothing restore (so each
// direction keeps what it replaces, and nothing is ever lost). Either goes ahead only if every
// data file is still in the state the other direction left it in.
// `kept` is the folder of the files the restore replaced and `left` the states it left.
std::unique_ptr<UndoableChange> RestoreMade(QString base, QString kept, DataFileStates left, QString description,
                                            Clock clock);

// "恢复 2026-12-20 的备份": the day the backup at `source` (a folder or a .zip) was made.
QString RestoreDescription(const QString& source);
