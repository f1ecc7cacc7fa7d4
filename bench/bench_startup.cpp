// Start-up time: from the start of the program's process to its main window on the X display,
// with its home figures computed (they are computed before the window is shown). Needs DISPLAY.
// bench_startup PROGRAM [RUNS]: prints the median and the fastest time in milliseconds.

// Qt's headers come before Xlib's, whose macros clash with Qt's names.
#include <QByteArray>
#include <QFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_data.h"

namespace {

bool IsMainWindow(Display* display, Window window, Atom netName, Atom utf8)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 64, False, utf8, &type, &format, &items, &after, &data) !=
        Success)
        return false;
    const bool match = data && QByteArray(reinterpret_cast<char*>(data), int(items)) == QByteArray("青禾账本");
    if (data)
        XFree(data);
    return match;
}

Window FindMainWindow(Display* display, Atom netName, Atom utf8)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            if (IsMainWindow(display, children[i], netName, utf8))
                found = children[i];
        XFree(children);
    }
    return found;
}

void AskToClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_startup PROGRAM [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
    const QByteArray base = QFile::encodeName(PreparedBase(10000));
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup: no X display\n");
        return 2;
    }
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(base.constData()) != 0)
                _exit(127);
            unsetenv("QT_QPA_PLATFORM");
            execl(argv[1], argv[1], static_cast<char*>(nullptr));
            _exit(127);
        }
        Window window = 0;
        while (!(window = FindMainWindow(display, netName, utf8))) {
            if (waitpid(child, nullptr, WNOHANG) == child) {
                std::fprintf(stderr, "bench_startup: the program ended before its window showed\n");
                return 1;
            }
            usleep(500);
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        AskToClose(display, window);
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(display);
    std::sort(times.begin(), times.end());
    std::printf("%.1f %.1f\n", times[times.size() / 2], times.front());
    return 0;
}
