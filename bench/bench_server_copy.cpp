// How long moving a base directory onto a family server and back takes: push of generated
// ledgers of N records each (and their category lists) into an empty server database, then
// pull of everything into a fresh base directory, on a local cluster with fsync on.
//
// bench_server_copy [--records N]   (1000000)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "bench_data.h"
#include "bench_family_server.h"
#include "server/push_pull.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = RecordsPerLedger(app, 1000000);
    const QString base = PreparedBase(records);
    PgCluster cluster(BenchClusterSettings());
    const Outcome<QString> uri = MakeFamilyDatabase(cluster);
    if (!uri) {
        std::fprintf(stderr, "%s\n", qPrintable(uri.Reason()));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const Outcome<QString> pushed = PushBaseDirectory(*uri, base);
    const qint64 pushMs = timer.elapsed();
    QTemporaryDir target;
    timer.restart();
    const Outcome<QString> pulled = PullBaseDirectory(*uri, target.path(), false);
    const qint64 pullMs = timer.elapsed();
    if (!pushed || !pulled) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(pushed.Reason()), qPrintable(pulled.Reason()));
        return 1;
    }
    std::printf("records per ledger %d: push %.2f s (target <= 5 s), pull %.2f s (target <= 5 s)\n", records,
                double(pushMs) / 1000.0, double(pullMs) / 1000.0);
    return 0;
}
