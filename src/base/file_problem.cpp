#include "base/file_problem.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every record file begins with these bytes.
const QByteArray kRecordFileStart("SQLite format 3", 16);

QString TypeProblem(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("是文件夹");
    if (S_ISFIFO(mode))
        return QStringLiteral("是命名管道（FIFO）");
    if (S_ISSOCK(mode))
        return QStringLiteral("是套接字");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("是设备");
    return S_ISREG(mode) ? QString() : QStringLiteral("不是普通文件");
}

} // namespace

QString DataFileProblem(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0)
        return errno == ENOENT ? QStringLiteral("不存在") : QStringLiteral("无法访问");
    if (const QString problem = TypeProblem(status.st_mode); !problem.isEmpty())
        return problem;
    if (status.st_size == 0)
        return QStringLiteral("是空文件（0 字节）");
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == EACCES ? QStringLiteral("没有读取权限") : QStringLiteral("无法打开");
    // The file opened may not be the one looked at: check it again.
    struct stat opened {};
    QByteArray start(kRecordFileStart.size(), '\0');
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    const ssize_t read = regular ? ::read(fd, start.data(), size_t(start.size())) : -1;
    ::close(fd);
    if (!regular)
        return TypeProblem(opened.st_mode).isEmpty() ? QStringLiteral("不是普通文件") : TypeProblem(opened.st_mode);
    if (read != start.size() || start != kRecordFileStart)
        return QStringLiteral("不是记录文件");
    return {};
}
