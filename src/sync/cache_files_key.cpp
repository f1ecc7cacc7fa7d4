/*
 * Builds a text key for the cache's record files, one line per server table in the order
 * ServerTables() gives, from file stamps and SQLite header bytes. The sidecar code stores this
 * key, so the same files must give the same text each time.
 */
#include "sync/cache_files_key.h"

#include <QFile>
#include <QStringList>

#include "base/file_stamp.h"
#include "server/server_tables.h"

namespace {

// Bytes 24 to 27 of an SQLite header, which every commit in a rollback journal mode moves on.
QString ChangeCounter(const QString& path)
{
    constexpr qint64 kCounterAt = 24;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(kCounterAt))
        return QStringLiteral("-");
    const QByteArray counter = file.read(4);
    // Four bytes such as 00 00 01 2c become "0000012c"; a file too short for them gets "-", as an
    // unreadable one does.
    return counter.size() == 4 ? QString::fromLatin1(counter.toHex()) : QStringLiteral("-");
}

} // namespace

QString CacheFilesKey(const QString& dataFolder)
{
    QStringList parts;
    for (const ServerTable& table : ServerTables()) {
        const QString path = dataFolder + u'/' + table.fileName;
        const FileStamp stamp = StampOf(path);
        if (!stamp.exists) {
            // A missing file keeps its line, so removing one changes the key.
            parts << table.fileName + QStringLiteral(" -");
            continue;
        }
        parts << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(table.fileName)
                     .arg(quint64(stamp.device))
                     .arg(quint64(stamp.inode))
                     .arg(qint64(stamp.size))
                     .arg(stamp.modified)
                     .arg(stamp.changed)
                     .arg(ChangeCounter(path));
    }
    return parts.join(u'\n');
}
