/*
 * Keeps one last-used folder per dialog purpose in settings.ini, through ReadSetting and
 * WriteSetting. Both public functions get their key from KeyOf, so what one dialog stores, the
 * next of the same purpose reads back.
 */
#include "base/dialog_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "base/settings_file.h"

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

} // namespace

QString DialogFolder(FolderPurpose purpose, const QString& base)
{
    const QString remembered = ReadSetting(base, KeyOf(purpose)).toString();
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
    // A path that does not exist yet, such as a new .zip to be written, is not a directory, so its
    // parent is kept: /home/u/b.zip gives /home/u.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // A folder not remembered only costs the user a click next time.
    if (const Outcome<> kept = WriteSetting(base, KeyOf(purpose), folder); !kept)
        qWarning("%s", qPrintable(kept.Reason()));
}
