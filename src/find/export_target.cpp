#include "find/export_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "base/base_paths.h"
#include "store/data_file_list.h"
#include "store/ledger_files.h"

namespace {

// The real path of an existing file or folder, links resolved; empty when it has none.
QByteArray RealPath(const QByteArray& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

bool Inside(const QByteArray& path, const QByteArray& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + '/'));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the resolved target is a record file of the base directory (under any name, a hard
// link included) or lies in its data/ or backup/ folder.
bool IsOwnFile(const QByteArray& resolved)
{
    const QString base = BaseDirectory();
    for (const QString& folder : {DataFolderOf(base), BackupFolderOf(base)})
        if (Inside(resolved, RealPath(QFile::encodeName(folder))))
            return true;
    struct stat target {};
    if (::stat(resolved.constData(), &target) != 0)
        return false;
    for (const LedgerKind kind : kLedgerKinds)
        for (const QString& path : {LedgerPath(kind), CategoryPath(kind)}) {
            struct stat own {};
            if (::stat(QFile::encodeName(path).constData(), &own) == 0 && SameFile(own, target))
                return true;
        }
    return false;
}

// Where writing the target would land: what it points at when it exists, else the place in
// its real folder.
QByteArray ResolvedTarget(const QByteArray& target)
{
    const QByteArray existing = RealPath(target);
    if (!existing.isEmpty())
        return existing;
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = RealPath(slash > 0 ? target.left(slash) : QByteArray("/"));
    return folder.isEmpty() ? QByteArray() : folder + target.mid(slash);
}

// The permissions of the file being replaced (not of what a link points at), or those a new
// file would get.
mode_t ModeFor(const QByteArray& target)
{
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool SyncPath(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

ExportTarget::ExportTarget(const QString& path)
    // A relative path stays relative: the working directory's name may have no text form.
    : path_(path), target_(QFile::encodeName(QFileInfo(path).isAbsolute() ? path : QStringLiteral("./") + path))
{
}

ExportTarget::~ExportTarget()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temporary_.isEmpty())
        ::unlink(temporary_.constData());
}

FailureReason ExportTarget::Failure(const QString& reason) const
{
    return FailureReason{QStringLiteral("无法导出到 %1：%2").arg(QDir::toNativeSeparators(path_), reason)};
}

FailureReason ExportTarget::FailureOfErrno(int error) const
{
    if (error == ENOSPC || error == EDQUOT)
        return Failure(QStringLiteral("磁盘已满"));
    if (error == EFBIG)
        return Failure(QStringLiteral("磁盘已满（文件超出了允许的大小）"));
    return Failure(QString::fromLocal8Bit(std::strerror(error)));
}

Outcome<> ExportTarget::Begin()
{
    if (IsOwnFile(ResolvedTarget(target_)))
        return Failure(QStringLiteral("这是账本自己的数据文件或备份，不能用导出覆盖"));
    const qsizetype slash = target_.lastIndexOf('/');
    const QByteArray prefix = target_.left(slash + 1) + '.' + target_.mid(slash + 1) + '.';
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = prefix + QByteArray::number(random() % 1000000000u);
        fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temporary_ = name;
            return {};
        }
        if (errno != EEXIST)
            break;
    }
    return FailureOfErrno(errno);
}

Outcome<> ExportTarget::Write(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return FailureOfErrno(written < 0 ? errno : ENOSPC);
        data += written;
        size -= size_t(written);
    }
    return {};
}

Outcome<> ExportTarget::Commit()
{
    // The target is checked again: it may have become a link to a record file meanwhile.
    if (IsOwnFile(ResolvedTarget(target_)))
        return Failure(QStringLiteral("这是账本自己的数据文件或备份，不能用导出覆盖"));
    if (::fchmod(fd_, ModeFor(target_)) != 0 || ::fsync(fd_) != 0)
        return FailureOfErrno(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || std::rename(temporary_.constData(), target_.constData()) != 0)
        return FailureOfErrno(errno);
    committed_ = true;
    SyncPath(target_.left(std::max<qsizetype>(target_.lastIndexOf('/'), 1)));
    return {};
}
