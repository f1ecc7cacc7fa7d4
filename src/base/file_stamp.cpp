/*
 * Turns one stat call into a comparable stamp; a path that cannot be examined gives the default
 * stamp, whose exists is false.
 */
#include "base/file_stamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp StampOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    const auto nanoseconds = [](const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return {
        true, status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}
