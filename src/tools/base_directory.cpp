#include "tools/base_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/restore_journal.h"
#include "base/base_paths.h"
#include "base/file_reading.h"
#include "base/system_error.h"
#include "store/data_file_list.h"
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

// What a lay-out made, so that a failed one can take it all away again.
struct Made {
    QStringList files;
    QStringList folders;

    void Undo() const
    {
        for (const QString& file : files)
            QFile::remove(file);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            QDir().rmdir(*folder);
    }
};

bool MakeFolder(const QString& path, Made& made)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkdir(path))
        return false;
    made.folders << path;
    return true;
}

bool CreateRecordFile(const QString& path, const Layout& layout, Made& made, const QStringList& texts = {})
{
    if (QFileInfo::exists(path))
        return true;
    if (!RecordStore::Create(path, layout))
        return false;
    made.files << path;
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

bool WriteNewFile(const QString& path, const QByteArray& bytes, Made& made)
{
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::NewOnly))
        return false;
    made.files << path;
    return file.write(bytes) == bytes.size() && file.flush();
}

bool LayOut(const QString& base, Made& made)
{
    if (!MakeFolder(base + u'/' + QString::fromUtf16(kDataFolder), made) ||
        !MakeFolder(base + u'/' + QString::fromUtf16(kSysdataFolder), made))
        return false;
    for (const DataFile& file : DataFiles()) {
        if (!file.required)
            continue; // made when first needed
        const QStringList texts = file.use == DataFileUse::Categories ? StartingCategories(file.kind) : QStringList();
        if (!CreateRecordFile(DataFilePath(base, file), file.layout, made, texts))
            return false;
    }
    const QString helpText = QString::fromUtf8(ReadWholeFile(QStringLiteral(":/sysdata/help.txt")));
    if (!WriteNewFile(SysdataPath(QStringLiteral("help.txt"), base), EncodeGbk(helpText).replace("\n", "\r\n"), made))
        return false;
    for (const QString& person : Persons()) {
        const QString name = person + QStringLiteral(".jpg");
        if (!WriteNewFile(SysdataPath(name, base), ReadWholeFile(QStringLiteral(":/sysdata/") + name), made))
            return false;
    }
    return true;
}

// A folder the lay-out made on the way into the base directory: its name in its parent, which
// stays open, so that it can be removed again without a path to it.
struct MadeFolder {
    int parent = -1;
    QByteArray name;
};

void RemoveMadeFolders(std::vector<MadeFolder>& folders)
{
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        ::unlinkat(folder->parent, folder->name.constData(), AT_REMOVEDIR);
        ::close(folder->parent);
    }
    folders.clear();
}

// Enters the directory named by `path`, one name at a time (so that no limit on the length of a
// whole path applies), making each missing one and noting it in `made`.
Outcome<> EnterMaking(const QByteArray& path, std::vector<MadeFolder>& made)
{
    if (path.startsWith('/') && ::chdir("/") != 0)
        return FailureReason{SystemErrorText(errno)};
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty())
            continue;
        if (::mkdir(name.constData(), 0777) == 0) {
            made.push_back({::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), name});
        } else if (errno != EEXIST) {
            return FailureReason{
                QStringLiteral("无法建立文件夹“%1”：%2").arg(QString::fromLocal8Bit(name), SystemErrorText(errno))};
        }
        if (::chdir(name.constData()) != 0)
            return FailureReason{
                QStringLiteral("无法进入文件夹“%1”：%2").arg(QString::fromLocal8Bit(name), SystemErrorText(errno))};
    }
    return {};
}

// SQLite opens each data file (and its journal) by its full path, which must stay within the
// system's limit on a path and SQLite's own, the shorter (512 bytes).
Outcome<> FitsFullPaths()
{
    const std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    qsizetype longest = 0;
    for (const DataFile& file : DataFiles())
        longest = std::max(longest, DataPath(file.name, QString()).toUtf8().size() + qsizetype(sizeof "-journal"));
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const qsizetype limit = std::min<qsizetype>(PATH_MAX, vfs ? vfs->mxPathname : PATH_MAX);
    if (here && qsizetype(std::strlen(here.get())) + longest < limit)
        return {};
    return FailureReason{QStringLiteral("路径太长（超过系统允许的 %1 字节），数据文件无法打开").arg(limit)};
}

} // namespace

// Outside the unnamed namespace: the resource's initialiser is declared by this macro.
static void InitBaseDirectoryResources() { Q_INIT_RESOURCE(base_directory); }

bool LayOutBaseDirectory(const QString& base)
{
    InitBaseDirectoryResources();
    Made made;
    if (LayOut(base, made))
        return true;
    made.Undo();
    return false;
}

Outcome<> LayOutBaseDirectoryNamed(const QByteArray& path)
{
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0)
        return FailureReason{SystemErrorText(errno)};
    std::vector<MadeFolder> folders;
    Outcome<> entered = EnterMaking(path, folders);
    if (entered)
        entered = FitsFullPaths();
    bool ok = entered.Done();
    QString error = entered.Reason();
    // A restore cut short is finished before anything is laid out beside its files.
    if (ok && QFileInfo(DataFolderOf(QStringLiteral("."))).isDir())
        if (const Outcome<> finished = FinishInterruptedRestore(QStringLiteral(".")); !finished) {
            ok = false;
            error = finished.Reason();
        }
    if (ok) {
        // Inside the directory its name is ".", however odd the bytes of the path to it.
        InitBaseDirectoryResources();
        Made made;
        ok = LayOut(QStringLiteral("."), made);
        if (!ok) {
            error = QStringLiteral("无法在其中写入文件（没有权限或磁盘已满？）");
            made.Undo();
        }
    }
    if (ok) {
        for (const MadeFolder& folder : folders)
            ::close(folder.parent);
    } else {
        RemoveMadeFolders(folders);
    }
    if (::fchdir(previous) != 0 && ok) {
        error = SystemErrorText(errno);
        ok = false;
    }
    ::close(previous);
    if (!ok)
        return FailureReason{error};
    return {};
}
