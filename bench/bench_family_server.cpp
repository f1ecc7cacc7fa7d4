/*
 * Readies a database and the command line for server benchmarks: the database is created on a
 * running cluster and then given its schema, and the first step to fail ends the work with its
 * reason.
 */
#include "bench_family_server.h"

#include <QCommandLineParser>

#include "server/family_roles.h"

PgCluster::Settings BenchClusterSettings(int maxConnections) { return {true, maxConnections}; }

Outcome<QString> MakeFamilyDatabase(PgCluster& cluster, const QString& database)
{
    if (!cluster.Ok() || !cluster.CreateDatabase(database))
        return FailureReason{QStringLiteral("no server: %1").arg(cluster.Error())};
    const QString uri = cluster.Uri(database);
    if (const Outcome<QString> made = InitFamilyServer(uri); !made)
        return FailureReason{made.Reason()};
    return uri;
}

int RecordsPerLedger(const QCoreApplication& app, int byDefault)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("records per ledger"),
                                     QStringLiteral("N"), QString::number(byDefault));
    parser.addOption(records);
    // On --help or an unknown option this call ends the program itself, so nothing after it runs.
    parser.process(app);
    return parser.value(records).toInt();
}
