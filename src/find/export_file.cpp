#include "find/export_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "find/csv_writer.h"
#include "find/xlsx_writer.h"

namespace {

QString FailureText(const QString& path, const QString& reason)
{
    return QStringLiteral("无法导出到 %1：%2").arg(QDir::toNativeSeparators(path), reason);
}

QString ExportCsv(const FindData& data, const std::vector<RowRef>& rows, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FailureText(path, file.errorString());
    if (!WriteCsv(data, rows, file)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return FailureText(path, reason);
    }
    if (!file.commit())
        return FailureText(path, file.errorString());
    return {};
}

bool SyncFile(const QByteArray& name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The permissions a new file would get, or those of the file being replaced.
mode_t ModeFor(const QByteArray& target)
{
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

QString ExportXlsx(const FindData& data, const std::vector<RowRef>& rows, const QString& path)
{
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                             QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return FailureText(path, temporary.errorString());
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    if (const QString error = WriteXlsx(data, rows, temporary.fileName()); !error.isEmpty())
        return FailureText(path, error);
    if (::chmod(temporaryName.constData(), ModeFor(targetName)) != 0 || !SyncFile(temporaryName) ||
        std::rename(temporaryName.constData(), targetName.constData()) != 0)
        return FailureText(path, QString::fromLocal8Bit(std::strerror(errno)));
    temporary.setAutoRemove(false);
    SyncFile(QFile::encodeName(target.absolutePath()));
    return {};
}

} // namespace

ExportFormat FormatOfPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv")
        return ExportFormat::Csv;
    if (suffix == u"xlsx")
        return ExportFormat::Xlsx;
    return ExportFormat::Unknown;
}

QString ExportRows(const FindData& data, const std::vector<RowRef>& rows, const QString& path)
{
    switch (FormatOfPath(path)) {
    case ExportFormat::Csv:
        return ExportCsv(data, rows, path);
    case ExportFormat::Xlsx:
        return ExportXlsx(data, rows, path);
    case ExportFormat::Unknown:
        break;
    }
    return FailureText(path, QStringLiteral("只能导出为 .csv 或 .xlsx 文件"));
}
