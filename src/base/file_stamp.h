#pragma once

#include <QString>

#include <sys/types.h>

// What tells one state of a file from the next without reading it: which file the path names,
// its size and its change times to the nanosecond. A write, a replacement or a removal changes it.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;  // nanoseconds, status change

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const QString& path);
