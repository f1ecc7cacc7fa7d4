/*
 * Copies, renames, creates and removes the files and folders of backups. The copy functions create
 * a new target, write it in chunks, then flush and fsync it; they differ in their source: an open
 * descriptor, a quiet path, or a backup file whose type, size and needed room are checked first. A
 * failed copy may leave a partial target, and since targets must be new, that name has to be
 * cleared before another try.
 */
#include "backup/durable_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

QString FolderOfPath(const QString& path)
{
    // Cut from the path itself: the working directory's name may have no text form.
    const qsizetype slash = path.lastIndexOf(u'/');
    // Gives "." for "a", "/" for "/a" and "a/b" for "a/b/c"; without the middle case "/a" would
    // give an empty path.
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool RenameDurably(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // This makes only the folder entry last, not the file's data, which must be synced before.
    // False can also mean that the rename took place but this sync failed.
    return SyncFolder(FolderOfPath(to));
}

Outcome<> CopyOpenFile(int fd, const QString& to)
{
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return FailureReason{QStringLiteral("无法写入 %1").arg(to)};
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (off_t at = 0;;) {
        // pread takes its own offset, so the copy starts at byte 0 and the caller's file position
        // stays where it was.
        const ssize_t read = ::pread(fd, chunk.data(), size_t(chunk.size()), at);
        if (read < 0)
            return FailureReason{QStringLiteral("无法读取要保存的数据文件")};
        if (read == 0)
            break;
        at += read;
        if (target.write(chunk.constData(), read) != read)
            return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(to)};
    }
    // flush() hands QFile's buffer to the system and fsync sends that to the disk; the other order
    // could leave the last bytes unsynced.
    if (!target.flush() || ::fsync(target.handle()) != 0)
        return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(to)};
    return {};
}

Outcome<> CopyQuietFile(const QString& from, const QString& to)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly))
        return FailureReason{QStringLiteral("无法读取 %1").arg(from)};
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return FailureReason{QStringLiteral("无法写入 %1").arg(to)};
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return FailureReason{QStringLiteral("无法读取 %1").arg(from)};
        if (target.write(chunk) != chunk.size())
            return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(to)};
    }
    if (!target.flush() || ::fsync(target.handle()) != 0)
        return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(to)};
    return {};
}

bool MakeFolders(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // Starts at 1 to pass over a leading slash: "/a/b/c" makes "/a" and "/a/b" here and the full
    // path after the loop. The results are ignored because mkdir also fails on an existing folder;
    // the stat at the end decides.
    for (qsizetype slash = bytes.indexOf('/', 1); slash >= 0; slash = bytes.indexOf('/', slash + 1))
        ::mkdir(bytes.left(slash).constData(), 0777);
    ::mkdir(bytes.constData(), 0777);
    struct stat status {};
    return ::stat(bytes.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

bool RemoveTree(int parent, const char* name)
{
    // A plain unlink comes first: it removes a file or a link itself, never the link's target, and
    // an entry already gone counts as removed. For a folder it fails with EISDIR on Linux or EPERM
    // by POSIX, and only those go on.
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    // O_NOFOLLOW refuses a link that took the folder's place since the unlink, so the walk stays
    // inside the tree.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the stream owns fd and closedir closes it; only on failure must it be closed
    // here.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    // In the loop the recursive call stands left of &&, so an entry that cannot be removed does
    // not stop the rest from being tried.
    bool removed = true;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removed = RemoveTree(::dirfd(folder), entry->d_name) && removed;
    ::closedir(folder);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

} // namespace

bool RemoveFolder(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(bytes.constData(), &status) != 0)
        return errno == ENOENT;
    return RemoveTree(AT_FDCWD, bytes.constData());
}

namespace {

constexpr qint64 kSpareRoom = qint64(16) << 20;

QString KindOfStatus(const struct stat& status)
{
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("是一个命名管道，不是备份文件");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("是一个设备，不是备份文件");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("是一个套接字，不是备份文件");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("是一个文件夹，不是文件");
    return QStringLiteral("不是普通文件");
}

} // namespace

bool HasRoomFor(const QString& folder, qint64 bytes)
{
    struct statvfs space {};
    if (::statvfs(QFile::encodeName(folder).constData(), &space) != 0)
        return true; // unknown: the copy itself finds a full disk
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. With the spare 16
    // MiB, a file of 10 MiB needs 26 MiB free.
    const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
    return bytes + kSpareRoom <= free;
}

QString WhatIsAt(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("不存在");
    return KindOfStatus(status);
}

Outcome<> CopyBackupFile(const QString& from, const QString& to, const QString& name)
{
    // Opened without waiting, so a named pipe put in the file's place never blocks the restore.
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FailureReason{QStringLiteral("无法读取备份里的 %1").arg(name)};
    QFile source;
    struct stat status {};
    // Tests the descriptor, not the path, so the file checked is the one copied even if the name
    // is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return FailureReason{QStringLiteral("备份里的 %1 %2").arg(name, KindOfStatus(status))};
    }
    const qint64 size = status.st_size;
    if (size > kLargestDataFile) {
        ::close(fd);
        return FailureReason{
            QStringLiteral("备份里的 %1 有 %2 MB，大得不像青禾账本的数据文件").arg(name).arg(size >> 20)};
    }
    if (!HasRoomFor(FolderOfPath(to), size)) {
        ::close(fd);
        return FailureReason{QStringLiteral("磁盘空间不足，放不下备份里的 %1（%2 MB）").arg(name).arg(size >> 20)};
    }
    // From here the QFile owns the descriptor and closes it on each return; the exits before this
    // have to close it by hand.
    if (!source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FailureReason{QStringLiteral("无法读取备份里的 %1").arg(name)};
    }
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return FailureReason{QStringLiteral("无法写入 %1").arg(to)};
    constexpr qint64 kChunk = 1 << 20;
    qint64 copied = 0;
    for (;;) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return FailureReason{QStringLiteral("无法读取备份里的 %1").arg(name)};
            break;
        }
        copied += chunk.size();
        // Tested before the write, so the target never outgrows the size that the limit and the
        // room were checked for: with size 100, a chunk that brings the total to 150 is not
        // written.
        if (copied > size)
            return FailureReason{QStringLiteral("备份里的 %1 在复制时变大了，没有使用它").arg(name)};
        if (target.write(chunk) != chunk.size())
            return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(to)};
    }
    if (!target.flush() || ::fsync(target.handle()) != 0)
        return FailureReason{QStringLiteral("无法写入 %1（磁盘可能已满）").arg(to)};
    return {};
}
