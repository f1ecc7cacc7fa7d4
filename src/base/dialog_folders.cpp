/*
 * Keeps one folder per dialog purpose in an ini file under the base directory. Both functions
 * build the key and the ini path with the same helpers, so a folder stored for one purpose is
 * found again for that purpose alone.
 */
#include "base/dialog_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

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

} // namespace

QString DialogFolder(FolderPurpose purpose, const QString& base)
{
    const QSettings settings(SettingsPath(base), QSettings::IniFormat);
    const QString remembered = settings.value(KeyOf(purpose)).toString();
    // A remembered folder that has since gone fails isDir and the defaults take over; the setting
    // is left as it is, so it counts again once the folder is back.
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
    // An archive still to be written is not a folder, so "/a/b.zip" stores "/a".
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QSettings settings(SettingsPath(base), QSettings::IniFormat);
    settings.setValue(KeyOf(purpose), folder);
    settings.sync();
}
