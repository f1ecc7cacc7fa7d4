#include "base/file_problem.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    // The file is not opened here: closing any descriptor of a record file would drop the
    // locks this process holds on it. What its content is, the store tells when it opens it.
    if (::access(name.constData(), R_OK) != 0)
        return QStringLiteral("没有读取权限");
    return {};
}

QStringList DataFileProblems(const QStringList& paths)
{
    QStringList problems;
    for (const QString& path : paths)
        if (const QString problem = DataFileProblem(path); !problem.isEmpty())
            problems << QStringLiteral("data/%1 %2，无法读写").arg(QFileInfo(path).fileName(), problem);
    return problems;
}
