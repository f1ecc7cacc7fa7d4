#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "screen/dialogs.h"

// Answers message boxes from a script and remembers every box shown. A box with only OK needs
// no answer; a question takes the next queued answer, and a question nobody queued an answer
// for is noted as unexpected (and answered No).
class ScriptedDialogs final : public Dialogs {
public:
    struct Box {
        QString text;
        QString title;
        MessageIcon icon;
        MessageButtons buttons;
    };

    void Answer(MessageAnswer answer) { answers_.append(answer); }
    void AnswerYes() { Answer(MessageAnswer::Yes); }
    void AnswerNo() { Answer(MessageAnswer::No); }
    // Runs once when the next question comes, before it is answered: what another program does
    // while the user reads the question.
    void BeforeNextAnswer(std::function<void()> action) { beforeAnswer_ = std::move(action); }

    MessageAnswer Show(const QString& text, const QString& title, MessageIcon icon, MessageButtons buttons) override;

    const QList<Box>& Boxes() const { return boxes_; }
    QStringList Texts() const;
    // What is left over: unexpected questions and answers nobody asked for.
    QStringList Problems() const;
    void Clear();

private:
    QList<MessageAnswer> answers_;
    QList<Box> boxes_;
    QStringList unexpected_;
    std::function<void()> beforeAnswer_;
};
