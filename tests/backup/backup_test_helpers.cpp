/*
 * Reads a folder tree into a map that can be compared with a later one; hidden files are included,
 * while empty folders leave no entry.
 */
#include "backup/backup_test_helpers.h"

#include <QDir>
#include <QDirIterator>

#include "support/file_helpers.h"

std::map<QString, QByteArray> FolderBytes(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = FileBytes(path);
    }
    return files;
}
