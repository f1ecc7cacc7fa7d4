#pragma once

#include <QString>

#include <map>
#include <set>

#include "base/outcome.h"
#include "store/record_store.h"
#include "sync/cache_state.h"
#include "sync/log_position.h"

class PgConnection;

// The server's rows on this computer: record files of our own format in the cache folder's
// data/ (row id = the server's id), which the window reads as it reads data files, and the
// sidecar with the versions and the last change-log number seen. Only this class writes them.
class ServerCache final {
public:
    explicit ServerCache(QString folder);

    const QString& Folder() const { return folder_; }
    QString DataFolder() const;
    const CacheHead& State() const { return state_; }

    // Reads the sidecar's state row and checks that the record files and the sidecar are as
    // the cache last wrote them, without reading their rows; a failure says why the cache
    // cannot stand for the server (then it must be read afresh before anything shows it).
    Outcome<> Load();
    // Reads every table afresh, each with one binary COPY in one snapshot, and replaces the
    // cache with it; the sidecar is written last, so a cache cut short is refused by Load.
    Outcome<> ReadAfresh(PgConnection& connection);
    // What a catch-up did to the cache's files.
    enum class CaughtUp { Unchanged, Changed, ReadAfresh };
    // Brings the cache up to the server's change log: the rows the log names above the highest
    // number read, and at the numbers a read found missing while their writers may still
    // commit (see LogPosition), are read in one snapshot and written into the files. A cache of
    // another server or database, or one further behind than the log reaches, is read afresh
    // instead.
    Outcome<CaughtUp> CatchUp(PgConnection& connection);

    // The versions the cache holds of these rows of the server's table; a row it does not hold
    // is left out.
    Outcome<CacheState::Versions> VersionsOf(const QString& table, const std::set<qint64>& ids) const;
    // The catch-up writes the files through this store (the window's) from now on, so that its
    // images take the caught-up rows as a change set, not as another program's change.
    void WriteThrough(RecordStore& store) { store_ = &store; }

    // The versions the server gave this window's own change (rows set, rows removed), by table:
    // the catch-up of that change then finds the cache as the server has it and writes nothing.
    // The sidecar takes them at once when it can, else with the next catch-up.
    void TakeVersions(const std::map<QString, CacheState::Versions>& given,
                      const std::map<QString, std::set<qint64>>& removed);

private:
    // Where a read of the whole log in the caller's snapshot leaves the cache.
    static Outcome<LogPosition> ReadLogPosition(PgConnection& connection);

    QString folder_;
    CacheHead state_;
    // What the files took and the sidecar does not hold yet: written with the next change.
    CacheStateChange unwritten_;
    // How far the files follow the change log; the sidecar's last number is its settled one.
    LogPosition position_;
    // Keeps the files' images between catch-ups, so a change costs a check, not a reread; the
    // window's own store once it shows the files.
    RecordStore ownStore_;
    RecordStore* store_ = &ownStore_;
};

// Names the server's cluster and database for as long as they hold the family's rows: a cache
// written from one is never taken for another's.
Outcome<QString> ServerIdentity(PgConnection& connection);
