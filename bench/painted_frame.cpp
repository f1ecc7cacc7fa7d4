#include "painted_frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Counts every event the application delivers, to tell when a round of processing was idle.
class EventCount final : public QObject {
public:
    quint64 delivered = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++delivered;
        return false;
    }
};

// Installs its filter at the first call and keeps it, so later calls share one counter and no
// event is counted twice.
EventCount& Events()
{
    static EventCount* count = [] {
        auto* c = new EventCount;
        qApp->installEventFilter(c);
        return c;
    }();
    return *count;
}

void WaitForDisplay()
{
    // Offscreen (which answers as an X11 application, without a connection), the frame is in
    // memory once painted.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

double MillisecondsBetween(BenchClock::time_point from, BenchClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void PaintPendingFrames()
{
    EventCount& events = Events();
    // The bound ends the loop when something keeps posting new events, so that no round is ever
    // idle.
    for (int round = 0; round < 10000; ++round) {
        const quint64 before = events.delivered;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (events.delivered == before)
            break;
    }
    WaitForDisplay();
}

bool WaitUntilPainted(QWidget* window, int timeoutMs)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs); // wakes the blocking wait below when nothing else does
    // A widget has no window handle until its native window is created, hence the first test.
    const auto exposed = [window] { return window->windowHandle() && window->windowHandle()->isExposed(); };
    while (!exposed() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!exposed())
        return false;
    PaintPendingFrames();
    return true;
}

MessageBoxWatch::MessageBoxWatch() { qApp->installEventFilter(this); }

MessageBoxWatch::~MessageBoxWatch() { qApp->removeEventFilter(this); }

bool MessageBoxWatch::eventFilter(QObject* watched, QEvent* event)
{
    auto* shown = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
    if (!shown)
        return false;
    QPointer<QMessageBox> box(shown);
    // Runs inside the box's own event loop, once the show has been handled.
    QTimer::singleShot(0, shown, [this, box] {
        if (!box || !WaitUntilPainted(box))
            return;
        const BenchClock::time_point painted = BenchClock::now();
        QAbstractButton* answer =
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->button(QMessageBox::Ok);
        // Logged before the click, because the click lets the code that showed the box go on; that
        // work then counts after the answer.
        boxes_.push_back({box->text(), painted, BenchClock::now()});
        answer->click();
    });
    return false;
}
