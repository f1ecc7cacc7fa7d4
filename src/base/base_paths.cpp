#include "base/base_paths.h"

#include <QDir>

QString BaseDirectory()
{
    QString base = QDir::currentPath();
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString DataPath(const QString& fileName, const QString& base)
{
    return base + u'/' + QString::fromUtf16(kDataFolder) + u'/' + fileName;
}

QString SysdataPath(const QString& fileName, const QString& base)
{
    return base + u'/' + QString::fromUtf16(kSysdataFolder) + u'/' + fileName;
}
