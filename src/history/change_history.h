#pragma once

#include "history/change.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The changes made since the program started, to be taken back in the order made, newest
// first, and made again in the order taken back. A new change ends what could be made again.
// A take-back that is refused leaves both lists as they were.
class ChangeHistory final {
public:
    // Called after every change to the lists, so that menus can follow.
    void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }
    void Record(std::unique_ptr<UndoableChange> change);
    bool CanUndo() const { return !done_.empty(); }
    bool CanRedo() const { return !undone_.empty(); }
    // What the next undo or redo would take back or make again; empty when nothing.
    QString UndoDescription() const;
    QString RedoDescription() const;
    // For the status line: "已撤销：删除 本次进帐:300", or why nothing was written (nothing
    // happens when there is nothing to undo or redo).
    Outcome<QString> Undo(RecordStore& store);
    Outcome<QString> Redo(RecordStore& store);

private:
    std::vector<std::unique_ptr<UndoableChange>> done_;
    std::vector<std::unique_ptr<UndoableChange>> undone_;
    std::function<void()> listener_;
};
