#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

#include "backup/backup_manifest.h"
#include "base/outcome.h"

class PreparedRestore;
class QTemporaryDir;
class ServerSession;

// A restore onto the family server in two steps, as a restore of local files: Prepare copies
// and checks the backup's data files aside (nothing on the server or in the base directory
// changes); Commit first keeps the server's present state, its records as they are in the
// caught-up cache, as ordinary data files in backup/恢复前-YYYYMMDD-HHMMSS of the base directory,
// then replaces every row of each table the backup holds with the backup's records in one
// change set through the session's route: one transaction on the server, then the cache. When
// the server refuses it (a read-only member, a row changed meanwhile) the kept folder goes again,
// as nothing changed; it stays when the connection was lost while saving.
class ServerRestore final {
public:
    static Outcome<std::unique_ptr<ServerRestore>> Prepare(const QString& source);
    ~ServerRestore();
    ServerRestore(const ServerRestore&) = delete;
    ServerRestore& operator=(const ServerRestore&) = delete;

    const HeldContents& Contents() const;
    // Gives the folder that holds the server's state before the restore.
    Outcome<QString> Commit(ServerSession& session, const QString& base, const QDateTime& now);

private:
    ServerRestore(std::unique_ptr<QTemporaryDir> staging, std::unique_ptr<PreparedRestore> restore);

    std::unique_ptr<QTemporaryDir> staging_;
    std::unique_ptr<PreparedRestore> restore_;
};
