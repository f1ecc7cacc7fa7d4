#pragma once

#include <QString>

class QWidget;

enum class MessageIcon { Information, Question, Error };
// YesNoDefaultNo: a question whose Yes destroys something, so that a hasty Enter keeps it.
enum class MessageButtons { Ok, YesNo, YesNoDefaultNo };
enum class MessageAnswer { Ok, Yes, No };

// Every modal message box the program shows goes through here, so tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MessageAnswer Show(const QString& text, const QString& title, MessageIcon icon, MessageButtons buttons) = 0;

    static QString DefaultTitle() { return QStringLiteral("提示"); }

    // A question with Yes and No; true on Yes.
    bool Ask(const QString& text, const QString& title = DefaultTitle())
    {
        return Show(text, title, MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::Yes;
    }
    // A question whose Yes deletes or replaces data: No is the default button.
    bool AskBeforeDestroying(const QString& text, const QString& title = DefaultTitle())
    {
        return Show(text, title, MessageIcon::Question, MessageButtons::YesNoDefaultNo) == MessageAnswer::Yes;
    }
    // A notice with one OK button.
    void Tell(const QString& text, MessageIcon icon, const QString& title = DefaultTitle())
    {
        Show(text, title, icon, MessageButtons::Ok);
    }
};

// The real message boxes, modal over the given window.
class MessageBoxDialogs final : public Dialogs {
public:
    explicit MessageBoxDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    MessageAnswer Show(const QString& text, const QString& title, MessageIcon icon, MessageButtons buttons) override;

private:
    QWidget* parent_;
};
