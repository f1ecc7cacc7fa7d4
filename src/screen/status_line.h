#pragma once

#include <QStatusBar>

class QLabel;
class QTimer;

// The window's status line: a data file's standing problem, covered for a while by a message (an
// undo's outcome, what the due check appended) or, until the next message, by a budget warning.
// A status bar of its own in the window, so that a screen reader finds it beside the menus.
class StatusLine final : public QStatusBar {
public:
    enum class Tone {
        Passing, // grey, gone after ten seconds
        Caution, // amber, a budget from 80 %, until the next message
        Alarm,   // red, a budget past 100 %, until the next message
    };

    explicit StatusLine(QWidget* parent = nullptr);

    void ShowMessage(const QString& text, Tone tone = Tone::Passing);
    // Ends a budget warning: the change it was about has been followed by another.
    void EndWarning();
    QString Message() const;
    // What is wrong with the data files; empty when nothing is.
    void SetProblem(const QString& text);

    // The menu bar places the line by its hint: the hint is its fixed width, whatever its labels
    // hold, so a long line never pushes it past the window's edge.
    QSize sizeHint() const override;

private:
    void EndMessage();

    QLabel* problem_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer* timer_ = nullptr;
    Tone tone_ = Tone::Passing;
};
