/*
 * Keeps the choice of server in the settings without its password, and puts the password into
 * libpq's password file instead. Both paths first parse the connection string with libpq's own
 * parser into one map of options, so a URI and a key=value string are treated alike. Remembering a
 * server writes that map back as key=value text; remembering a password takes host, port, database
 * and user from it to form the entry's prefix.
 */
#include "sync/server_choice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "base/file_sync.h"
#include "base/settings_file.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

const QString kServerKey = QStringLiteral("server/uri");

using Options = std::map<QString, QString>;

Outcome<Options> ParsedOptions(const QString& uri)
{
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(
        PQconninfoParse(uri.toUtf8().constData(), &error), &PQconninfoFree);
    if (!parsed) {
        const QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("无法读取");
        PQfreemem(error);
        return FailureReason{QStringLiteral("家庭服务器的地址不对（%1）").arg(reason)};
    }
    Options options;
    // The array ends at an entry with a null keyword. Options without a value and empty ones are
    // both left out, so a caller's fallback applies to either.
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option)
        if (option->val && *option->val)
            options[QString::fromLatin1(option->keyword)] = QString::fromUtf8(option->val);
    return options;
}

// A value quoted as libpq's key=value strings want it.
QString Quoted(QString value)
{
    // Backslashes go first, else those added before the quotes would be doubled: a'b becomes
    // 'a\'b'.
    value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

// A field of a password-file line: ':' and '\' escaped.
QString PassField(QString value)
{
    value.replace(u'\\', QStringLiteral("\\\\")).replace(u':', QStringLiteral("\\:"));
    return value;
}

QString PasswordFile()
{
    const QString set = QString::fromLocal8Bit(qgetenv("PGPASSFILE"));
    return set.isEmpty() ? QDir::homePath() + QStringLiteral("/.pgpass") : set;
}

} // namespace

Outcome<QString> WithoutPassword(const QString& uri)
{
    Outcome<Options> options = ParsedOptions(uri);
    if (!options)
        return FailureReason{options.Reason()};
    QStringList parts;
    // The map runs in key order, so the order written by the user does not matter: "port=5433
    // host=nas" becomes "host='nas' port='5433'".
    for (const auto& [key, value] : *options)
        if (key != u"password")
            parts << key + u'=' + Quoted(value);
    return parts.join(u' ');
}

Outcome<> RememberServer(const QString& base, const QString& uri)
{
    const Outcome<QString> kept = WithoutPassword(uri);
    if (!kept)
        return FailureReason{kept.Reason()};
    return WriteSetting(base, kServerKey, *kept);
}

Outcome<> ForgetServer(const QString& base) { return WriteSetting(base, kServerKey, QVariant()); }

QString RememberedServer(const QString& base)
{
    return ReadSetting(base, kServerKey).toString();
}

Outcome<> RememberPassword(const QString& uri, const QString& password)
{
    Outcome<Options> options = ParsedOptions(uri);
    if (!options)
        return FailureReason{options.Reason()};
    const auto value = [&options](const char* key, const QString& fallback) {
        const auto found = options->find(QString::fromLatin1(key));
        return found == options->end() ? fallback : found->second;
    };
    const QString user = value("user", QString::fromLocal8Bit(qgetenv("USER")));
    const QString prefix =
        QStringList{PassField(value("host", QStringLiteral("localhost"))),
                    PassField(value("port", QStringLiteral("5432"))), PassField(value("dbname", user)), PassField(user)}
            .join(u':') +
        u':';
    // The password file holds one entry a line, so a line break would cut this one in two.
    if (password.contains(u'\n') || prefix.contains(u'\n'))
        return FailureReason{QStringLiteral("密码和地址里不能有换行")};
    const QString path = PasswordFile();
    QStringList lines;
    QFile existing(path);
    if (existing.exists() && !existing.open(QIODevice::ReadOnly))
        return FailureReason{QStringLiteral("无法读取 %1").arg(path)};
    // The prefix ends with a colon, so replacing the entry of user "ann" leaves that of "anna"
    // alone.
    if (existing.isOpen())
        for (const QString& line : QString::fromUtf8(existing.readAll()).split(u'\n', Qt::SkipEmptyParts))
            if (!line.startsWith(prefix))
                lines << line;
    lines << prefix + PassField(password);
    // Made with mode 0600 from the start, so the password is never readable by anyone else.
    const QByteArray target = QFile::encodeName(path);
    const QByteArray scratch = target + ".qinghe-new";
    const QByteArray content = (lines.join(u'\n') + u'\n').toUtf8();
    ::unlink(scratch.constData());
    // O_EXCL takes only a file made here, hence the unlink of a leftover before it. The fsync
    // comes before the rename, so that a crash cannot leave the final name on content that never
    // reached the disk.
    const int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written =
        fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size() && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!written || ::rename(scratch.constData(), target.constData()) != 0) {
        ::unlink(scratch.constData());
        return FailureReason{QStringLiteral("无法写入 %1").arg(path)};
    }
    // The rename is itself a change to the folder. A failure here is reported although the new
    // file already stands in its place.
    if (!SyncFolder(QFileInfo(path).path()))
        return FailureReason{QStringLiteral("无法把 %1 写到磁盘上").arg(path)};
    return {};
}
