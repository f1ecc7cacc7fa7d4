// backup_crash_worker backup BASE DAY | restore BASE SOURCE: one daily backup (for the day DAY
// days after 2026-01-01) or one restore, to be killed at a random moment. Writes "start" first.
// With QINGHE_KILL_AT_RENAME=N set, the worker kills itself when the restore is about to put its
// N-th file (counted from 0) in place, so a test can stop a restore at each of its renames.

#include <QCoreApplication>

#include <dlfcn.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backup/checked_restore.h"
#include "backup/daily_backup.h"

// Takes the place of the C library's rename for the whole worker, the backup library included.
extern "C" int rename(const char* from, const char* to)
{
    static int renames = 0;
    static const char* killAt = std::getenv("QINGHE_KILL_AT_RENAME");
    const size_t length = std::strlen(from);
    constexpr char kEnding[] = ".restoring";
    const bool restoring =
        length >= sizeof kEnding - 1 && std::strcmp(from + length - (sizeof kEnding - 1), kEnding) == 0;
    if (killAt && restoring && renames++ == std::atoi(killAt))
        ::raise(SIGKILL);
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString base = QString::fromLocal8Bit(argv[2]);
    const QByteArray what(argv[1]);
    std::printf("start\n");
    std::fflush(stdout);
    const QDateTime now(QDate(2026, 1, 1).addDays(QByteArray(argv[3]).toInt()), QTime(8, 0));
    if (what == "backup") {
        const Outcome<DailyDone> done = RunDailyBackup(base, now);
        return done && done->kind == DailyKind::Made ? 0 : 1;
    }
    const Outcome<std::unique_ptr<PreparedRestore>> restore =
        PreparedRestore::Prepare(base, QString::fromLocal8Bit(argv[3]));
    return restore && (*restore)->Commit(QDateTime::currentDateTime()) ? 0 : 1;
}
