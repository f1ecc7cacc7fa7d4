#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <vector>

class QWidget;

using BenchClock = std::chrono::steady_clock;

double MillisecondsBetween(BenchClock::time_point from, BenchClock::time_point to);

// Delivers every posted and window-system event, round after round, until a whole round
// delivers none; the paints those events asked for happen on the way (widgets paint on their
// posted update requests). Then waits for the X server to have drawn what was sent to it (one
// round trip), so that the frame is on the display when this returns.
void PaintPendingFrames();

// Blocks on the event source (no sleeping) until the window is exposed on the display, then
// paints its pending frames. False when that takes longer than the timeout.
bool WaitUntilPainted(QWidget* window, int timeoutMs = 10000);

// Watches the application's message boxes: when one is shown it waits until the box is painted,
// notes the time, then answers it (Yes to a question, OK to a notice), as a user who reads it.
class MessageBoxWatch final : public QObject {
public:
    struct Box {
        QString text;
        BenchClock::time_point painted;
        BenchClock::time_point answered;
    };

    MessageBoxWatch();
    ~MessageBoxWatch() override;

    void Clear() { boxes_.clear(); }
    const std::vector<Box>& Boxes() const { return boxes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<Box> boxes_;
};
