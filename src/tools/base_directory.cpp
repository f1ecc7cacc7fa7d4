#include "tools/base_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/base_paths.h"
#include "base/file_reading.h"
#include "store/ledger_files.h"
#include "store/record_store.h"

namespace {

QStringList StartingCategories(LedgerKind kind)
{
    if (kind == LedgerKind::Income)
        return {QStringLiteral("工资"),     QStringLiteral("奖金"),   QStringLiteral("兼职收入"),
                QStringLiteral("投资收益"), QStringLiteral("利息"),   QStringLiteral("红包礼金"),
                QStringLiteral("报销"),     QStringLiteral("压岁钱"), QStringLiteral("其他收入")};
    return {QStringLiteral("餐饮"),     QStringLiteral("买菜"),     QStringLiteral("日用品"),
            QStringLiteral("交通"),     QStringLiteral("房租房贷"), QStringLiteral("水电燃气"),
            QStringLiteral("通讯网络"), QStringLiteral("服饰"),     QStringLiteral("医疗"),
            QStringLiteral("教育"),     QStringLiteral("娱乐"),     QStringLiteral("人情往来"),
            QStringLiteral("其他支出")};
}

bool CreateRecordFile(const QString& path, const Layout& layout, const QStringList& texts = {})
{
    if (QFileInfo::exists(path))
        return true;
    if (!RecordStore::Create(path, layout))
        return false;
    if (texts.isEmpty())
        return true;
    RecordStore store;
    if (!store.Open(path))
        return false;
    for (const QString& text : texts)
        if (!store.Append({text}))
            return false;
    store.CloseAll();
    return true;
}

bool WriteNewFile(const QString& path, const QByteArray& bytes)
{
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    return file.open(QIODevice::NewOnly) && file.write(bytes) == bytes.size() && file.flush();
}

bool MakeDirectories(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0777);
    ::mkdir(path.constData(), 0777);
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool LayOutBaseDirectory(const QString& base)
{
    Q_INIT_RESOURCE(base_directory);
    const QDir dir(base);
    if (!dir.mkpath(QString::fromUtf16(kDataFolder)) || !dir.mkpath(QString::fromUtf16(kSysdataFolder)))
        return false;
    bool ok = true;
    for (const LedgerKind kind : kLedgerKinds) {
        const LedgerFileNames& names = FilesOf(kind);
        ok &= CreateRecordFile(DataPath(names.ledgerFile, base), LedgerLayout(kind));
        ok &= CreateRecordFile(DataPath(names.categoryFile, base), CategoryLayout(kind), StartingCategories(kind));
    }
    const QString helpText = QString::fromUtf8(ReadWholeFile(QStringLiteral(":/sysdata/help.txt")));
    ok &= WriteNewFile(SysdataPath(QStringLiteral("help.txt"), base), EncodeGbk(helpText).replace("\n", "\r\n"));
    for (const QString& person : Persons()) {
        const QString name = person + QStringLiteral(".jpg");
        ok &= WriteNewFile(SysdataPath(name, base), ReadWholeFile(QStringLiteral(":/sysdata/") + name));
    }
    return ok;
}

bool LayOutBaseDirectoryNamed(const QByteArray& path)
{
    if (!MakeDirectories(path))
        return false;
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0)
        return false;
    bool ok = ::chdir(path.constData()) == 0 && LayOutBaseDirectory(BaseDirectory());
    ok &= ::fchdir(previous) == 0;
    ::close(previous);
    return ok;
}
