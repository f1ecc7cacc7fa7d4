#include "base/dialog_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/file_sync.h"

namespace {

// Far more than three folder names take; a larger file is not the program's.
constexpr qint64 kSettingsCap = 64 * 1024;

QString KeyOf(FolderPurpose purpose)
{
    switch (purpose) {
    case FolderPurpose::Import:
        return QStringLiteral("folders/import");
    case FolderPurpose::Export:
        return QStringLiteral("folders/export");
    case FolderPurpose::Backup:
        break;
    }
    return QStringLiteral("folders/backup");
}

QString SettingsPath(const QString& base) { return base + QStringLiteral("/settings.ini"); }

// The settings file's bytes when it is a small regular file: never read through a link, and
// never waiting on a FIFO or a device. Empty otherwise.
QByteArray SettingsBytes(const QString& base)
{
    const int fd =
        ::open(QFile::encodeName(SettingsPath(base)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kSettingsCap) {
        bytes.resize(qsizetype(status.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t read = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (read <= 0)
                break;
            got += read;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

// A copy of the settings in a file of its own, beside them, for QSettings to read and change.
bool CopyInto(QTemporaryFile& copy, const QByteArray& bytes)
{
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return false;
    copy.close();
    return true;
}

} // namespace

QString DialogFolder(FolderPurpose purpose, const QString& base)
{
    QTemporaryFile copy;
    QString remembered;
    if (CopyInto(copy, SettingsBytes(base)))
        remembered = QSettings(copy.fileName(), QSettings::IniFormat).value(KeyOf(purpose)).toString();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    if (purpose == FolderPurpose::Import) {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (QFileInfo(downloads).isDir())
            return downloads;
    }
    return QDir::homePath();
}

void RememberDialogFolder(FolderPurpose purpose, const QString& chosen, const QString& base)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Written beside the file and renamed into its place, as the exports are: whatever stood
    // there (a link, a FIFO) is replaced, never written through.
    QTemporaryFile copy(base + QStringLiteral("/.settings.ini.XXXXXX"));
    if (!CopyInto(copy, SettingsBytes(base)))
        return;
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        settings.setValue(KeyOf(purpose), folder);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return;
    }
    if (SyncFile(copy.fileName()) && std::rename(QFile::encodeName(copy.fileName()).constData(),
                                                 QFile::encodeName(SettingsPath(base)).constData()) == 0) {
        copy.setAutoRemove(false);
        SyncFolder(base);
    }
}
