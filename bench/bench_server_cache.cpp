// How fast the window's cache of the family server is: a new computer's first connect (every
// table read with one binary COPY into the cache files), a later start's check of the cache,
// and another computer's add until the cache holds it (median and largest of 30 adds), over
// generated ledgers of N records each pushed to a local cluster with fsync on.
//
// bench_server_cache [--records N]   (100000)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_data.h"
#include "bench_family_server.h"
#include "server/pg_connection.h"
#include "server/push_pull.h"
#include "sync/server_session.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = RecordsPerLedger(app, 100000);
    const QString base = PreparedBase(records);
    PgCluster cluster(BenchClusterSettings());
    const Outcome<QString> uri = MakeFamilyDatabase(cluster);
    const Outcome<QString> pushed = uri ? PushBaseDirectory(*uri, base) : FailureReason{uri.Reason()};
    if (!pushed) {
        std::fprintf(stderr, "%s\n", qPrintable(pushed.Reason()));
        return 1;
    }
    QTemporaryDir caches;
    QElapsedTimer timer;
    timer.start();
    auto session = std::make_unique<ServerSession>(*uri, caches.path());
    if (const Outcome<> prepared = session->Prepare(); !prepared) {
        std::fprintf(stderr, "%s\n", qPrintable(prepared.Reason()));
        return 1;
    }
    const qint64 firstMs = timer.elapsed();
    session = std::make_unique<ServerSession>(*uri, caches.path());
    timer.restart();
    if (!session->Prepare())
        return 1;
    const qint64 laterMs = timer.elapsed();
    session->Start();

    PgConnection other(*uri);
    std::vector<qint64> latencies;
    for (int add = 0; add < 30; ++add) {
        QEventLoop loop;
        QObject::connect(session.get(), &ServerSession::cacheChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        timer.restart();
        if (!other.Exec(QStringLiteral("INSERT INTO qinghe.\"支出数据库\" (\"本次支出\", \"支出时间\") VALUES ($1, "
                                       "'2026-12-31')"),
                        {QString::number(add + 1)}))
            return 1;
        loop.exec();
        latencies.push_back(timer.elapsed());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("records per ledger %d: first connect %.2f s (target <= 3 s), later start's check %.2f s, "
                "another computer's add in the cache: median %lld ms (target <= 200 ms painted), "
                "max %lld ms (target <= 1 s painted)\n",
                records, double(firstMs) / 1000.0, double(laterMs) / 1000.0, latencies[latencies.size() / 2],
                latencies.back());
    return 0;
}
