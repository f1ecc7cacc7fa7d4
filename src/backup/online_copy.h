#pragma once

#include <QString>

#include <atomic>
#include <optional>

#include "base/outcome.h"
#include "store/sqlite_handle.h"

// What tells whether a record file changed: SQLite's file change counter (header bytes 24 to
// 27, raised by every commit), its size and its modification time. A file put in its place by
// a restore or another program differs in at least the time.
struct FileState {
    qint64 changeCounter = -1;
    qint64 size = -1;
    qint64 modifiedNs = -1;
    friend bool operator==(const FileState&, const FileState&) = default;
};

// Copies the live record file `source` into the new file `target` with SQLite's online backup,
// a few pages at a time from a connection of its own, so a writer waits at most one step.
// Gives the source's state as it stood before the copy, or the reason it could not be copied.
// Setting `stop` ends the copy after the current step.
Outcome<FileState> CopyLiveFile(const QString& source, const QString& target, const std::atomic_bool* stop = nullptr);

// The file's state now; nothing when it does not exist.
std::optional<FileState> CurrentFileState(const QString& path);
// The same for a file the caller holds open. A process that holds an SQLite lock on a file
// must read it this way: closing any descriptor of the file drops every lock the process holds
// on it.
std::optional<FileState> FileStateOfOpen(int fd);

// A connection to an existing record file, as the store opens it (read and write, never create);
// empty when it does not open.
SqliteHandle OpenExisting(const QString& path);
