/*
 * Turns a connection string into the path of that database's cache folder. AddressOf has libpq
 * parse the string and fills the gaps; CacheFolderOf hashes host, port and database together and
 * puts a readable form of host and database before the hash. The other two functions add fixed
 * names below that folder.
 */
#include "sync/cache_place.h"

#include <QCryptographicHash>
#include <QStandardPaths>

#include <libpq-fe.h>

#include <memory>

namespace {

// Host, port and database as libpq reads them from the string, defaults filled in.
struct Address {
    QString host;
    QString port;
    QString database;
};

Outcome<Address> AddressOf(const QString& uri)
{
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(uri.toUtf8().constData(), &error), &PQconninfoFree);
    if (!options) {
        const QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("无法读取");
        PQfreemem(error);
        return FailureReason{QStringLiteral("家庭服务器的地址不对（%1）").arg(reason)};
    }
    // PQconninfoParse gives values only for what the string names, so the defaults are set here
    // first.
    Address address{QStringLiteral("/var/run/postgresql"), QStringLiteral("5432"), QString()};
    QString user = QString::fromUtf8(qgetenv("PGUSER"));
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val || !*option->val)
            continue;
        const QString key = QString::fromLatin1(option->keyword);
        const QString value = QString::fromUtf8(option->val);
        // hostaddr counts only while host is still a socket path, so a named host wins in either
        // order.
        if (key == u"host" || (key == u"hostaddr" && address.host.startsWith(u'/')))
            address.host = value;
        else if (key == u"port")
            address.port = value;
        else if (key == u"dbname")
            address.database = value;
        else if (key == u"user")
            user = value;
    }
    // As in libpq, a missing database name means the user's name.
    if (address.database.isEmpty())
        address.database = user;
    return address;
}

// The readable part of a folder name: letters, digits, dots and dashes; everything else a dash.
QString Readable(const QString& text)
{
    QString readable;
    // Long names keep their last 24 characters; names that look alike after this differ in the
    // hash.
    for (const QChar c : text.right(24))
        readable += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' ? c : QChar(u'-');
    return readable;
}

} // namespace

Outcome<QString> CacheFolderOf(const QString& uri)
{
    const Outcome<Address> address = AddressOf(uri);
    if (!address)
        return FailureReason{address.Reason()};
    // The newlines keep the parts apart: "ab" and "c" must not hash like "a" and "bc".
    const QString key = address->host + u'\n' + address->port + u'\n' + address->database;
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (root.isEmpty())
        return FailureReason{QStringLiteral("找不到放缓存的文件夹（$XDG_CACHE_HOME）")};
    return root + QStringLiteral("/qinghe/") + Readable(address->host) + u'_' + Readable(address->database) + u'_' +
           hash;
}

QString CacheDataFolder(const QString& cacheFolder) { return cacheFolder + QStringLiteral("/data"); }

QString CacheStatePath(const QString& cacheFolder) { return cacheFolder + QStringLiteral("/server-state.db"); }
