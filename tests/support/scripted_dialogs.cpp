/*
 * Plays the user for code that asks through Dialogs: Show records each box and takes replies from
 * a queue filled beforehand, and Problems tells afterwards whether questions and replies matched.
 */
#include "support/scripted_dialogs.h"

#include <utility>

MessageAnswer ScriptedDialogs::Show(const QString& text, const QString& title, MessageIcon icon, MessageButtons buttons)
{
    boxes_.append({text, title, icon, buttons});
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    // Emptied before the call, so an action that itself brings up a question does not run again.
    if (beforeAnswer_)
        std::exchange(beforeAnswer_, nullptr)();
    if (answers_.isEmpty()) {
        unexpected_ << QStringLiteral("unexpected question: ") + text;
        return MessageAnswer::No;
    }
    return answers_.takeFirst();
}

QStringList ScriptedDialogs::Texts() const
{
    QStringList texts;
    for (const Box& box : boxes_)
        texts << box.text;
    return texts;
}

QStringList ScriptedDialogs::Problems() const
{
    QStringList problems = unexpected_;
    if (!answers_.isEmpty())
        problems << QStringLiteral("%1 answers left unused").arg(answers_.size());
    return problems;
}

void ScriptedDialogs::Clear()
{
    answers_.clear();
    boxes_.clear();
    unexpected_.clear();
}
