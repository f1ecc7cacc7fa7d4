/*
 * Reads a member's password from a small private file. The checks look at the opened descriptor
 * rather than the path, so they hold for the very file that is read, and a refusal waits in
 * `problem` until the descriptor is closed.
 */
#include "server/password_file.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Outcome<QString> ReadPasswordFile(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FailureReason{QStringLiteral("无法读取密码文件 %1").arg(path)};
    struct stat info {};
    const bool stated = fstat(fd, &info) == 0;
    QByteArray bytes;
    QString problem;
    if (!stated || !S_ISREG(info.st_mode))
        problem = QStringLiteral("密码文件 %1 不是普通文件").arg(path);
    else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        problem = QStringLiteral("密码文件 %1 别人也能读取（权限 %2），请先 chmod 600")
                      .arg(path)
                      .arg(info.st_mode & 0777, 3, 8, QChar(u'0'));
    else if (info.st_size > kMaxPasswordFileBytes)
        problem = QStringLiteral("密码文件 %1 太大（超过 %2 字节）").arg(path).arg(kMaxPasswordFileBytes);
    else {
        // Room for one byte over the limit reveals a file that grew after fstat: 1025 bytes read
        // means too large.
        bytes.resize(kMaxPasswordFileBytes + 1);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        if (got > kMaxPasswordFileBytes)
            problem = QStringLiteral("密码文件 %1 太大（超过 %2 字节）").arg(path).arg(kMaxPasswordFileBytes);
    }
    close(fd);
    if (!problem.isEmpty())
        return FailureReason{problem + QStringLiteral("，没有建立成员")};
    // Without a newline the whole content is the password. A line ending in CR LF loses both
    // characters, while spaces are kept.
    const qsizetype end = bytes.indexOf('\n');
    QString line = QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (line.isEmpty())
        return FailureReason{QStringLiteral("密码文件 %1 的第一行是空的，没有建立成员").arg(path)};
    return line;
}
