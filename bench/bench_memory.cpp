// Memory of the program on the X display over a pair of generated ledgers, from the kernel's
// counters: resident memory once the home page is painted after start, and the peak (VmHWM)
// once every page was visited and painted, every chart fed and a record added and deleted.
// bench_memory RECORDS: prints "RECORDS RSS_AFTER_START_KB PEAK_KB".
// bench_memory --bare: the bare window's resident memory once painted (the floor).

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "bench_data.h"
#include "bench_session.h"
#include "page_actions.h"
#include "painted_frame.h"
#include "screen/fonts.h"

namespace {

long StatusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_memory RECORDS | --bare\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("青禾账本"));
    SetUpProgramFonts();
    if (std::strcmp(argv[1], "--bare") == 0) {
        const auto session = Session::Bare();
        std::printf("bare %ld %ld\n", StatusKilobytes("VmRSS:"), StatusKilobytes("VmHWM:"));
        return 0;
    }
    const int records = std::atoi(argv[1]);
    const auto session = Session::Ledger(PreparedBase(records));
    const long afterStart = StatusKilobytes("VmRSS:");
    for (const PageAction& action : PageActions())
        if (!action.bare && action.categories == 20)
            MeasureOnce(*session, action);
    std::printf("%d %ld %ld\n", records, afterStart, StatusKilobytes("VmHWM:"));
    return 0;
}
