#include "base/base_paths.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <memory>

#include <unistd.h>

QString BaseDirectory()
{
    // Qt reads file names as UTF-8 and turns each byte that is not UTF-8 into U+FFFD, a name
    // that leads nowhere. A working directory whose name does not come back to the same bytes
    // is named "." instead, which the kernel resolves to the directory itself.
    const std::unique_ptr<char, decltype(&std::free)> bytes(::getcwd(nullptr, 0), &std::free);
    if (!bytes)
        return QStringLiteral(".");
    QString base = QFile::decodeName(bytes.get());
    if (QFile::encodeName(base) != QByteArray(bytes.get()))
        return QStringLiteral(".");
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base;
}

namespace {

QString& DataFolderInUse()
{
    static QString folder;
    return folder;
}

} // namespace

void UseDataFolder(const QString& folder) { DataFolderInUse() = folder; }

QString DataPath(const QString& fileName, const QString& base)
{
    if (!DataFolderInUse().isEmpty() && base == BaseDirectory())
        return DataFolderInUse() + u'/' + fileName;
    return base + u'/' + QString::fromUtf16(kDataFolder) + u'/' + fileName;
}

QString SysdataPath(const QString& fileName, const QString& base)
{
    return base + u'/' + QString::fromUtf16(kSysdataFolder) + u'/' + fileName;
}
