#include "backup/durable_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

QString FolderOfPath(const QString& path) { return QFileInfo(path).absolutePath(); }

bool RenameDurably(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    return SyncFolder(FolderOfPath(to));
}

bool CopyQuietFile(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取 %1").arg(from);
        return false;
    }
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("无法写入 %1").arg(to);
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            *error = QStringLiteral("无法读取 %1").arg(from);
            return false;
        }
        if (target.write(chunk) != chunk.size()) {
            *error = QStringLiteral("无法写入 %1（磁盘可能已满）").arg(to);
            return false;
        }
    }
    if (!target.flush() || ::fsync(target.handle()) != 0) {
        *error = QStringLiteral("无法写入 %1（磁盘可能已满）").arg(to);
        return false;
    }
    return true;
}

bool RemoveFolder(const QString& path)
{
    QDir folder(path);
    return !folder.exists() || folder.removeRecursively();
}
