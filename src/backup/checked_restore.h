#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "backup/backup_manifest.h"
#include "backup/restore_journal.h"
#include "base/outcome.h"

// A restore in two steps, so that the user can see what a backup holds before anything changes.
//
// Prepare copies the data files a backup (a folder or a .zip) holds into hidden files beside
// the data files and checks every copy; it changes no data file and never writes to the backup.
// Commit takes the write lock of each current data file (failing, with nothing changed, while
// another program writes one), keeps the current files in backup/恢复前-YYYYMMDD-HHMMSS, then
// renames each synced copy into its place under a restore journal (see restore_journal.h), so
// the data files change all together or not at all. A rename replaces the file, so every open
// connection, and the store's kept image, sees a different file. A backup without an import log
// (made before the import kept one) leaves the current log with only the entries whose records
// are in the restored ledgers.
// The state of each data file, in the order of DataFiles(); nothing for a file not there.
using DataFileStates = std::vector<std::optional<FileState>>;

// For a restore that takes back another: it goes ahead only if every data file, under its
// write lock, is still in the state `expected` (else `changedElsewhere`, and nothing written).
// `left` receives the state each data file has once the restore is done.
struct RestoreStates {
    std::optional<DataFileStates> expected;
    bool changedElsewhere = false;
    DataFileStates left;
};

class PreparedRestore final {
public:
    static Outcome<std::unique_ptr<PreparedRestore>> Prepare(const QString& base, const QString& source);
    ~PreparedRestore();
    PreparedRestore(const PreparedRestore&) = delete;
    PreparedRestore& operator=(const PreparedRestore&) = delete;

    // What the backup holds, in the order of DataFiles().
    const HeldContents& Contents() const { return contents_; }
    // Gives the folder that holds the replaced files.
    Outcome<QString> Commit(const QDateTime& now, RestoreStates* states = nullptr);

private:
    explicit PreparedRestore(QString base);
    void RemoveCopies();
    Outcome<> PrepareTrimmedLog(const QString& keptFolder);

    QString base_;
    std::unique_ptr<RestoreLock> preparing_; // held while the copies exist
    std::vector<QString> copies_;
    HeldContents contents_;
    bool trimmedLog_ = false; // the current import log, trimmed to the restored ledgers, is put in place
    bool committed_ = false;
};
