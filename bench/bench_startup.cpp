// Start-up as the user sees it: from the start of the program's process until its window's
// last paint, when the home figures are on the display. The X server itself reports every
// drawing into the window (X Damage); a start ends with the last drawing that is followed by
// a quiet period (QINGHE_BENCH_QUIET_MS, 1000 ms) and is timed to that last drawing. Needs an
// X display, best with a window manager, as a desktop has.
//
// bench_startup PROGRAM BARE_PROGRAM RUNS RECORDS...: prints, per row, its name, the number of
// records, "cold" or "warm", the median and the fastest time in ms, the median time of the
// window's first drawing, and for cold starts the share of the data files still in the page
// cache after they were dropped from it.
// Cold: every data file of the base directory is dropped from the page cache first
// (posix_fadvise DONTNEED after a sync, checked with mincore); warm: the run before read them.

// Qt's headers come before Xlib's, whose macros clash with Qt's names.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_data.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct XSession {
    ::Display* x = nullptr;
    int damageEvent = 0;
    Atom netName = None;
    Atom utf8 = None;
};

QByteArray WindowName(const XSession& d, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QByteArray name;
    if (XGetWindowProperty(d.x, window, d.netName, 0, 64, False, d.utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data)
        name = QByteArray(reinterpret_cast<char*>(data), int(items));
    if (data)
        XFree(data);
    return name;
}

// Drops a file from the page cache; gives the share of its pages still cached afterwards.
double DropFromPageCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return 0.0;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat status {};
    fstat(fd, &status);
    double cached = 0.0;
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pages = size_t((status.st_size + page - 1) / page);
    if (pages > 0) {
        void* map = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            std::vector<unsigned char> resident(pages);
            mincore(map, size_t(status.st_size), resident.data());
            cached = double(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; })) /
                     double(pages);
            munmap(map, size_t(status.st_size));
        }
    }
    ::close(fd);
    return cached;
}

double DropBaseFromPageCache(const QString& base)
{
    double worst = 0.0;
    for (const QFileInfo& file : QDir(base + QStringLiteral("/data")).entryInfoList(QDir::Files))
        worst = std::max(worst, DropFromPageCache(file.absoluteFilePath()));
    return worst;
}

// Windows come and go under our feet (a window may be gone before it is watched); such errors
// are expected and harmless.
int IgnoreError(::Display*, XErrorEvent*) { return 0; }

void AskToClose(const XSession& d, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d.x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d.x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d.x, window, False, NoEventMask, &event);
    XFlush(d.x);
}

struct Drawings {
    double first = 0.0; // the window's first drawing: it appears
    double last = 0.0;  // its last drawing before the quiet period: the home figures are shown
};

// One start, timed from the fork.
Drawings StartOnce(XSession& d, const char* program, const QByteArray& directory, int quietMs)
{
    std::map<Window, Damage> damages;
    std::map<Window, bool> isMain;
    Window main = 0;
    Clock::time_point firstDrawing{};
    Clock::time_point lastDrawing{};
    XSync(d.x, True); // forget the events of earlier runs
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.constData()) != 0)
            _exit(127);
        unsetenv("QT_QPA_PLATFORM");
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    const int connection = ConnectionNumber(d.x);
    for (;;) {
        while (XPending(d.x)) {
            XEvent event;
            XNextEvent(d.x, &event);
            if (event.type == CreateNotify) {
                // Every new top-level window is watched from birth, before it can draw.
                const Window window = event.xcreatewindow.window;
                damages[window] = XDamageCreate(d.x, window, XDamageReportRawRectangles);
            } else if (event.type == d.damageEvent + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                auto known = isMain.find(damage->drawable);
                if (known == isMain.end())
                    known = isMain.emplace(damage->drawable, WindowName(d, damage->drawable) == "青禾账本").first;
                if (known->second) {
                    lastDrawing = Clock::now();
                    if (!main)
                        firstDrawing = lastDrawing;
                    main = damage->drawable;
                }
            }
        }
        if (main && Ms(Clock::now() - lastDrawing) >= quietMs)
            break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "bench_startup: %s ended before its window was painted\n", program);
            std::exit(1);
        }
        pollfd wait{connection, POLLIN, 0};
        poll(&wait, 1, 5);
    }
    AskToClose(d, main);
    waitpid(child, nullptr, 0);
    for (const auto& [window, damage] : damages)
        XDamageDestroy(d.x, damage);
    XSync(d.x, True);
    return {Ms(firstDrawing - start), Ms(lastDrawing - start)};
}

void Row(XSession& d, const char* name, const char* program, const QString& base, int records, bool cold, int runs,
         int quietMs)
{
    const QByteArray directory = QFile::encodeName(base);
    std::vector<double> firsts;
    std::vector<double> lasts;
    double cached = 0.0;
    for (int run = 0; run < runs; ++run) {
        if (cold)
            cached = std::max(cached, DropBaseFromPageCache(base));
        const Drawings drawings = StartOnce(d, program, directory, quietMs);
        firsts.push_back(drawings.first);
        lasts.push_back(drawings.last);
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(lasts.begin(), lasts.end());
    std::printf("%s %d %s %.1f %.1f %.1f", name, records, cold ? "cold" : "warm", lasts[lasts.size() / 2],
                lasts.front(), firsts[firsts.size() / 2]);
    if (cold)
        std::printf(" %.3f", cached);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_startup PROGRAM BARE_PROGRAM RUNS RECORDS...\n");
        return 2;
    }
    // The programs start inside the base directories: name them from the root.
    const QByteArray program = QFile::encodeName(QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath());
    const QByteArray bare = QFile::encodeName(QFileInfo(QFile::decodeName(argv[2])).absoluteFilePath());
    const int runs = std::max(1, std::atoi(argv[3]));
    const char* quiet = std::getenv("QINGHE_BENCH_QUIET_MS");
    const int quietMs = quiet ? std::atoi(quiet) : 1000;
    XSession d;
    d.x = XOpenDisplay(nullptr);
    int damageError = 0;
    if (!d.x || !XDamageQueryExtension(d.x, &d.damageEvent, &damageError)) {
        std::fprintf(stderr, "bench_startup: no X display with the Damage extension\n");
        return 2;
    }
    XSetErrorHandler(IgnoreError);
    d.netName = XInternAtom(d.x, "_NET_WM_NAME", False);
    d.utf8 = XInternAtom(d.x, "UTF8_STRING", False);
    XSelectInput(d.x, DefaultRootWindow(d.x), SubstructureNotifyMask);

    const QString bareBase = BenchDataRoot();
    QDir().mkpath(bareBase);
    StartOnce(d, bare.constData(), QFile::encodeName(bareBase), quietMs); // loads the libraries once
    Row(d, "bare_window", bare.constData(), bareBase, 0, false, runs, quietMs);
    for (int i = 4; i < argc; ++i) {
        const int records = std::atoi(argv[i]);
        const QString base = PreparedBase(records);
        Row(d, "startup", program.constData(), base, records, true, runs, quietMs);
        StartOnce(d, program.constData(), QFile::encodeName(base), quietMs); // reads the files into the cache
        Row(d, "startup", program.constData(), base, records, false, runs, quietMs);
    }
    XCloseDisplay(d.x);
    return 0;
}
