#pragma once

#include <QCoreApplication>
#include <QString>

#include "base/outcome.h"
#include "support/pg_cluster.h"

// The benchmarks' family server: a local cluster of the benchmark's own with fsync on (the
// tests' harness), as a family's server keeps its data.
PgCluster::Settings BenchClusterSettings(int maxConnections = 20);

// A database on the cluster given our schema by init, as a family's server starts: its URI for
// the administrator, or why not.
Outcome<QString> MakeFamilyDatabase(PgCluster& cluster, const QString& database = QStringLiteral("family"));

// The benchmark's one option, --records N (records per ledger, byDefault without it), with --help.
int RecordsPerLedger(const QCoreApplication& app, int byDefault);
