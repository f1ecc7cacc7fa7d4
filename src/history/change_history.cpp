/*
 * Keeps confirmed changes on two stacks, done and undone, and moves a change from one to the other
 * only when its Undo or Redo reports Done, so a refused one can be tried again.
 */
#include "history/change_history.h"

#include <utility>

namespace {

// The switch has no default, and Failed leaves it for the last return. Undoing a deletion gives
// "已撤销：删除 本次进帐:300".
QString OutcomeMessage(ChangeResult result, const QString& verb, const QString& description)
{
    switch (result) {
    case ChangeResult::Done:
        return QStringLiteral("已%1：%2").arg(verb, description);
    case ChangeResult::ChangedElsewhere:
        return QStringLiteral("%1失败：这条记录已被另一个程序改过").arg(verb);
    case ChangeResult::Failed:
        break;
    }
    return QStringLiteral("%1失败：%2 没有写入文件").arg(verb, description);
}

} // namespace

void ChangeHistory::Record(std::unique_ptr<UndoableChange> change)
{
    done_.push_back(std::move(change));
    undone_.clear();
    if (listener_)
        listener_();
}

QString ChangeHistory::UndoDescription() const { return done_.empty() ? QString() : done_.back()->Description(); }

QString ChangeHistory::RedoDescription() const { return undone_.empty() ? QString() : undone_.back()->Description(); }

ChangeHistory::Outcome ChangeHistory::Undo(RecordStore& store)
{
    if (done_.empty())
        return {ChangeResult::Failed, QStringLiteral("没有可以撤销的操作")};
    const ChangeResult result = done_.back()->Undo(store);
    // The message is built before the move below, which leaves a null pointer at the back of done_
    // until pop_back removes it.
    const QString message = OutcomeMessage(result, QStringLiteral("撤销"), done_.back()->Description());
    if (result == ChangeResult::Done) {
        undone_.push_back(std::move(done_.back()));
        done_.pop_back();
        // Called once both lists are final, so a listener that asks CanUndo or CanRedo gets the
        // new state.
        if (listener_)
            listener_();
    }
    return {result, message};
}

// Mirrors Undo with the stacks swapped; unlike Record, it keeps the remaining undone changes.
ChangeHistory::Outcome ChangeHistory::Redo(RecordStore& store)
{
    if (undone_.empty())
        return {ChangeResult::Failed, QStringLiteral("没有可以重做的操作")};
    const ChangeResult result = undone_.back()->Redo(store);
    const QString message = OutcomeMessage(result, QStringLiteral("重做"), undone_.back()->Description());
    if (result == ChangeResult::Done) {
        done_.push_back(std::move(undone_.back()));
        undone_.pop_back();
        if (listener_)
            listener_();
    }
    return {result, message};
}
