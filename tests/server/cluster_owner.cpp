// A test process that starts a cluster of its own and then ends the way it is told:
//
// cluster_owner end|abort|hang : prints "POSTMASTER-PID FOLDER", then returns from main, aborts,
// or waits on standard input until it is killed.

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/pg_cluster.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: cluster_owner end|abort|hang\n", stderr);
        return 2;
    }
    PgCluster cluster;
    if (!cluster.Ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(cluster.Error()));
        return 1;
    }
    QFile pid(cluster.SocketFolder() + QStringLiteral("/data/postmaster.pid"));
    if (!pid.open(QIODevice::ReadOnly))
        return 1;
    std::printf("%s %s\n", pid.readLine().trimmed().constData(), qPrintable(cluster.SocketFolder()));
    std::fflush(stdout);
    if (arguments[1] == QStringLiteral("abort"))
        std::abort();
    if (arguments[1] == QStringLiteral("hang")) {
        std::string line;
        std::getline(std::cin, line);
    }
    return 0;
}
