/*
 * Reads and changes single keys of settings.ini by way of a temporary copy, so QSettings never
 * opens the real file. SettingsBytes fetches the content, CopyInto puts it in the copy, and
 * QSettings works on that by name. A read then drops the copy; a write syncs it and renames it
 * over settings.ini.
 */
#include "base/settings_file.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/file_sync.h"

namespace {

// Far more than a few folder names and a server address take; a larger file is not ours.
constexpr qint64 kSettingsCap = 64 * 1024;

QString SettingsPath(const QString& base) { return base + QStringLiteral("/settings.ini"); }

QByteArray SettingsBytes(const QString& base)
{
    // O_NOFOLLOW fails on a link and O_NONBLOCK returns at once on a FIFO. Type and size are then
    // checked on the open descriptor, so they describe the very file that is read.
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

// A copy of the settings in a file of its own, for QSettings to read and change.
bool CopyInto(QTemporaryFile& copy, const QByteArray& bytes)
{
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return false;
    copy.close();
    return true;
}

} // namespace

QVariant ReadSetting(const QString& base, const QString& key)
{
    QTemporaryFile copy;
    if (!CopyInto(copy, SettingsBytes(base)))
        return {};
    return QSettings(copy.fileName(), QSettings::IniFormat).value(key);
}

Outcome<> WriteSetting(const QString& base, const QString& key, const QVariant& value)
{
    const FailureReason failed{QStringLiteral("无法写入 %1").arg(SettingsPath(base))};
    // The copy lies in the base directory because rename works only within one file system.
    QTemporaryFile copy(base + QStringLiteral("/.settings.ini.XXXXXX"));
    if (!CopyInto(copy, SettingsBytes(base)))
        return failed;
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
        // Writes now, so that a failure shows in status() before the copy takes the real file's
        // place.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return failed;
    }
    if (!SyncFile(copy.fileName()) || std::rename(QFile::encodeName(copy.fileName()).constData(),
                                                  QFile::encodeName(SettingsPath(base)).constData()) != 0)
        return failed;
    // The rename used up the temporary name, so nothing is left to delete; on the failure returns
    // above, auto-remove still clears the copy away.
    copy.setAutoRemove(false);
    SyncFolder(base);
    return {};
}
