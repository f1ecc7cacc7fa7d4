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
// Whether the change sets or removes any row's version.
bool NamesRows(const CacheStateChange& change);

// The sidecar's state row: all a start reads of it.
struct CacheHead {
    QString server;
    qint64 lastSeen = 0;
    QString files; // CacheFilesKey() of the record files when the sidecar was last written
};

// The sidecar is an SQLite file of its own beside the cache's data/ folder, so that a change
// rewrites only its rows. Every write stores the key of the record files as they are then, and
// the change counter the sidecar's own header has after that commit, so that a file of either
// kind changed by another program since is found without reading a row. Reading refuses
// anything but a sidecar this program wrote: another schema, a missing or second state row, a
// header of another commit, an unknown table, an id or version that is not a positive number.
Outcome<CacheHead> ReadCacheHead(const QString& path);
Outcome<CacheState> ReadCacheState(const QString& path);
// The versions the sidecar holds of these rows of the table; a row it does not hold is left out.
Outcome<CacheState::Versions> ReadCacheVersions(const QString& path, const QString& table, const std::set<qint64>& ids);
// Replaces the sidecar with the whole state: made beside its place, synced and renamed into it.
Outcome<> WriteCacheState(const QString& path, const CacheState& state);
// Writes the change into the sidecar in one durable transaction, at a cost of the rows it names.
Outcome<> UpdateCacheState(const QString& path, const CacheStateChange& change);
