#pragma once

#include <QString>

#include <map>

#include "base/outcome.h"

// What the cache's record files cannot hold: which server and database they are of, the last
// change-log number they include, and each row's version (row id = the server's id).
struct CacheState {
    QString server; // the identity ServerIdentity() gave
    qint64 lastSeen = 0;
    using Versions = std::map<qint64, qint64>; // id: version
    std::map<QString, Versions> tables;        // by server table name
};

// Reads the sidecar, refusing anything but one this program wrote for every table of the
// server: a wrong form, a missing or unknown table, an id or version that is not a positive
// whole number.
Outcome<CacheState> ReadCacheState(const QString& path);
// Replaces the sidecar durably: written beside its place, synced and renamed into it.
Outcome<> WriteCacheState(const QString& path, const CacheState& state);
// Checks the record files of the folder against the sidecar: each opens as the data file it
// stands for, with exactly the sidecar's row ids.
Outcome<> CheckCacheFiles(const QString& dataFolder, const CacheState& state);
