// How long moving a base directory onto a family server and back takes: push of generated
// ledgers of N records each (and their category lists) into an empty server database, then
// pull of everything into a fresh base directory, on a local cluster with fsync on.
//
// bench_server_copy [--records N]   (1000000)

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "bench_data.h"
#include "server/family_roles.h"
#include "server/push_pull.h"
#include "support/pg_cluster.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("records per ledger"),
                                           QStringLiteral("N"), QStringLiteral("1000000"));
    parser.addOption(recordsOption);
    parser.process(app);
    const int records = parser.value(recordsOption).toInt();
    const QString base = PreparedBase(records);
    PgCluster cluster(PgCluster::Settings{true, 20});
    const QString database = QStringLiteral("family");
    if (!cluster.Ok() || !cluster.CreateDatabase(database) || !InitFamilyServer(cluster.Uri(database))) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(cluster.Error()));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const Outcome<QString> pushed = PushBaseDirectory(cluster.Uri(database), base);
    const qint64 pushMs = timer.elapsed();
    QTemporaryDir target;
    timer.restart();
    const Outcome<QString> pulled = PullBaseDirectory(cluster.Uri(database), target.path(), false);
    const qint64 pullMs = timer.elapsed();
    if (!pushed || !pulled) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(pushed.Reason()), qPrintable(pulled.Reason()));
        return 1;
    }
    std::printf("records per ledger %d: push %.2f s (target <= 5 s), pull %.2f s (target <= 5 s)\n", records,
                double(pushMs) / 1000.0, double(pullMs) / 1000.0);
    return 0;
}
