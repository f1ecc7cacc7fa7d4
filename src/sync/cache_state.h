#pragma once

#include <QString>

#include <map>
#include <optional>
#include <set>

#include "base/outcome.h"

// What the cache's record files cannot hold: which server and database they are of, the last
// change-log number they include, and each row's version (row id = the server's id).
struct CacheState {
    QString server; // the identity ServerIdentity() gave
    qint64 lastSeen = 0;
    using Versions = std::map<qint64, qint64>; // id: version
    std::map<QString, Versions> tables;        // by server table name
};

// What one change to the cache does to its sidecar: rows that took a version, rows gone, and
// the log number reached (none when the change leaves it).
struct CacheStateChange {
    std::map<QString, CacheState::Versions> set;
    std::map<QString, std::set<qint64>> removed;
    std::optional<qint64> lastSeen;
};

// Adds a later change to one not yet written, so that the two are written as one.
void MergeCacheStateChange(CacheStateChange& into, const CacheStateChange& later);

// The sidecar is an SQLite file of its own, so that a change rewrites only its rows. Reading
// it refuses anything but one this program wrote: another schema, a missing or second state
// row, an unknown table, an id or version that is not a positive whole number.
Outcome<CacheState> ReadCacheState(const QString& path);
// Replaces the sidecar with the whole state: made beside its place, synced and renamed into it.
Outcome<> WriteCacheState(const QString& path, const CacheState& state);
// Writes the change into the sidecar in one durable transaction, at a cost of the rows it names.
Outcome<> UpdateCacheState(const QString& path, const CacheStateChange& change);
// Checks the record files of the folder against the sidecar: each opens as the data file it
// stands for, with exactly the sidecar's row ids.
Outcome<> CheckCacheFiles(const QString& dataFolder, const CacheState& state);
