/*
 * Centres the main window's child windows over it when they are first shown. The filter sits on
 * the application, so it sees the Show events of widgets in general, picks out the windows and
 * dialogs whose parent lies in the main window and hands them to PlaceOverParent, which fits size
 * and position to the screen.
 */
#include "screen/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The window system's frame around a window, before the window has one to measure.
constexpr int kFrameSide = 8;
constexpr int kFrameTop = 32;
const char* const kPlaced = "qingheWindowPlaced";

} // namespace

void PlaceOverParent(QWidget& window)
{
    QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen* screen = parent ? parent->screen() : window.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry().adjusted(kFrameSide, kFrameTop, -kFrameSide, -kFrameSide);
    // The minimum size wins over the current size, and the room wins over both: with 1000 pixels
    // of room, a minimum of 1100 gives 1000.
    const QSize size = window.size().boundedTo(room.size()).expandedTo(window.minimumSize().boundedTo(room.size()));
    if (size != window.size())
        window.resize(size);
    const QPoint centre = parent ? parent->frameGeometry().center() : room.center();
    // QRect::right() is left + width - 1, hence the + 1. The size never exceeds the room, which
    // keeps clamp's bounds in order.
    const int left = std::clamp(centre.x() - size.width() / 2, room.left(), room.right() + 1 - size.width());
    const int top = std::clamp(centre.y() - size.height() / 2, room.top(), room.bottom() + 1 - size.height());
    window.move(left, top);
}

WindowPlacement::WindowPlacement(QWidget* mainWindow) : QObject(mainWindow), mainWindow_(mainWindow)
{
    qApp->installEventFilter(this);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    // By the time it is shown a window has its size; its place is then set once.
    const Qt::WindowType type = window->windowType();
    if (!window->isWindow() || window == mainWindow_ || (type != Qt::Window && type != Qt::Dialog) ||
        window->property(kPlaced).toBool())
        return false;
    if (window->parentWidget() && window->parentWidget()->window() == mainWindow_) {
        // The mark keeps a window where the user moved it when it is hidden and shown again.
        window->setProperty(kPlaced, true);
        PlaceOverParent(*window);
    }
    return false;
}
