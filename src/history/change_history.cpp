/*
 * Keeps two stacks of confirmed changes and moves the newest one across as the user undoes and
 * redoes. Each step runs the change against the store first; only a success moves it to the other
 * stack and calls the listener. Either way Said turns the result into the status line text.
 */
#include "history/change_history.h"

#include "store/change_set.h"

#include <utility>

namespace {

// The status line's words for a step: what it did, or why it wrote nothing.
Outcome<QString> Said(const Outcome<>& step, const QString& verb, const QString& description)
{
    if (step)
        return QStringLiteral("已%1：%2").arg(verb, description);
    // Only this reason is passed on to the user; after any other failure the text names the change
    // instead.
    if (step.Reason() == ChangedElsewhereReason())
        return FailureReason{QStringLiteral("%1失败：%2").arg(verb, step.Reason())};
    return FailureReason{QStringLiteral("%1失败：%2 没有写入文件").arg(verb, description)};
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

Outcome<QString> ChangeHistory::Undo(RecordStore& store)
{
    if (done_.empty())
        return FailureReason{QStringLiteral("没有可以撤销的操作")};
    Outcome<QString> said = Said(done_.back()->Undo(store), QStringLiteral("撤销"), done_.back()->Description());
    if (said) {
        // The move leaves a null pointer at the back of done_, so pop_back must come before the
        // listener, which may ask for a description.
        undone_.push_back(std::move(done_.back()));
        done_.pop_back();
        if (listener_)
            listener_();
    }
    return said;
}

Outcome<QString> ChangeHistory::Redo(RecordStore& store)
{
    if (undone_.empty())
        return FailureReason{QStringLiteral("没有可以重做的操作")};
    Outcome<QString> said = Said(undone_.back()->Redo(store), QStringLiteral("重做"), undone_.back()->Description());
    if (said) {
        done_.push_back(std::move(undone_.back()));
        undone_.pop_back();
        if (listener_)
            listener_();
    }
    return said;
}
