#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <set>
#include <vector>

#include "base/outcome.h"

// One computer of a family in the load run, a process of its own as a computer is: browses,
// adds, modifies and deletes expense rows on the server, and imports bill rows through the
// store's change route, as qinghe-import --server does.

inline constexpr int kSeedRecords = 1000;

enum class Action { Browse, Add, Modify, Delete, Import };
enum class Notify { Transaction, Row, Poll };

// What one computer saw confirmed by the server.
struct ClientLog {
    std::map<Action, qint64> done;
    qint64 conflicts = 0; // a modify or delete of a row another computer changed first
    qint64 failures = 0;
    qint64 imported = 0;
    double seconds = 0; // the length of its run
    std::vector<double> changeMillis;
    std::set<qint64> added;                       // row ids
    std::set<std::pair<qint64, qint64>> modified; // row id, new version
    std::set<qint64> deleted;
};

struct ClientRun {
    QString uri; // without a password: libpq takes it from PGPASSFILE
    int family = 0;
    int seed = 0;
    std::chrono::seconds length{60};
    Notify notify = Notify::Transaction;
};

// Connects and opens the family's ledger, prints "ready", waits for a line on standard input,
// runs for the run's length and prints its log (LogText): the exit status.
int RunClient(const ClientRun& run);

// A log as the lines a computer prints, and back.
QByteArray LogText(const ClientLog& log);
Outcome<ClientLog> ReadLog(const QByteArray& text);
