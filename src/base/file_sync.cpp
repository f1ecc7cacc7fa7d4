/*
 * Opens a path only to fsync it and reports whether every step succeeded.
 */
#include "base/file_sync.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool SyncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when fsync failed.
    return ::close(fd) == 0 && synced;
}

} // namespace

bool SyncFile(const QString& path) { return SyncPath(path, O_RDONLY); }

bool SyncFolder(const QString& path) { return SyncPath(path, O_RDONLY | O_DIRECTORY); }
