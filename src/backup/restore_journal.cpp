#include "backup/restore_journal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "backup/durable_files.h"
#include "backup/record_file_check.h"
#include "store/data_file_list.h"

namespace {

const QString kJournalName = QStringLiteral(".正在恢复");
const QString kLockName = QStringLiteral(".正在恢复.lock");
const QString kPrepareLockName = QStringLiteral(".准备恢复.lock");
const QByteArray kFirstLine = QByteArrayLiteral("青禾账本恢复日志 1");
constexpr int kLockWaitMs = 60000;
// How long the lock is tried at a time, between looks for a lock file without an owner.
constexpr int kLockSliceMs = 250;
// A lock file is written with its owner right after it is made; one still empty after this long
// was left by a program killed in between.
constexpr qint64 kOwnerlessAgeMs = 2000;

// A journal names a few files; anything longer is not one.
constexpr qint64 kJournalCap = 64 * 1024;

QString JournalPath(const QString& base) { return DataFolderOf(base) + u'/' + kJournalName; }

const DataFile* DataFileNamed(const QString& name)
{
    for (const DataFile& file : DataFiles())
        if (file.name == name)
            return &file;
    return nullptr;
}

enum class Entry { Missing, RegularFile, Other };

// What stands at the path, a link taken for itself.
Entry EntryAt(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT ? Entry::Missing : Entry::Other;
    return S_ISREG(status.st_mode) ? Entry::RegularFile : Entry::Other;
}

// The journal's bytes: never through a link, never waiting on a FIFO, never more than a
// journal holds.
Outcome<QByteArray> ReadJournal(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FailureReason{QStringLiteral("它不是普通文件")};
    struct stat status {};
    QByteArray bytes;
    bool whole = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kJournalCap;
    if (whole) {
        bytes.resize(qsizetype(status.st_size));
        qsizetype got = 0;
        for (ssize_t read = 1; got < bytes.size() && read > 0; got += std::max<ssize_t>(read, 0))
            read = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        whole = got == bytes.size();
    }
    ::close(fd);
    if (!whole)
        return FailureReason{QStringLiteral("它不是普通文件，或大得不像恢复记录")};
    return bytes;
}

// The files a journal names, each a data file, one a line after the first line of this version.
Outcome<QStringList> JournalNames(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || lines.front() != kFirstLine || !lines.back().isEmpty())
        return FailureReason{QStringLiteral("它不是这个版本写的，或已损坏")};
    QStringList names;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QString name = QString::fromUtf8(lines[i]);
        if (!DataFileNamed(name))
            return FailureReason{QStringLiteral("它记着不认识的文件 %1").arg(name)};
        names << name;
    }
    return names;
}

// Where a restore cut short cannot be finished safely: said so, and nothing moved.
FailureReason CannotFinish(const QString& what)
{
    return {QStringLiteral("上次的恢复没有完成，而%1；为了不把新旧文件混在一起，所有文件都留在原处。"
                           "请检查数据文件夹后再启动")
                .arg(what)};
}

} // namespace

struct RestoreLock::Held {
    explicit Held(const QString& path) : path(path), lock(path) {}
    QString path;
    QLockFile lock;
    bool locked = false;
};

namespace {

// QLockFile takes a lock file for stale when the program named in it is gone; an empty one names
// nobody, so it would stand for ever and keep every later restore and start waiting.
void RemoveOwnerlessLock(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() == 0 &&
        info.lastModified().msecsTo(QDateTime::currentDateTime()) > kOwnerlessAgeMs)
        QFile::remove(path);
}

} // namespace

RestoreLock::RestoreLock(const QString& base, Purpose purpose, int waitMs)
    : held_(new Held(DataFolderOf(base) + u'/' + (purpose == Purpose::Renaming ? kLockName : kPrepareLockName)))
{
    held_->lock.setStaleLockTime(0); // only a lock whose program is gone is stale
    QElapsedTimer waited;
    waited.start();
    do {
        RemoveOwnerlessLock(held_->path);
        held_->locked = held_->lock.tryLock(int(std::clamp<qint64>(waitMs - waited.elapsed(), 0, kLockSliceMs)));
    } while (!held_->locked && waited.elapsed() < waitMs);
}

RestoreLock::~RestoreLock()
{
    if (held_->locked)
        held_->lock.unlock();
    delete held_;
}

bool RestoreLock::Locked() const { return held_->locked; }

QString RestoringCopyOf(const QString& base, const QString& name)
{
    return DataFolderOf(base) + QStringLiteral("/.") + name + QStringLiteral(".restoring");
}

bool IsRestoreJournalName(const QString& fileName) { return fileName == kJournalName; }

bool WriteRestoreJournal(const QString& base, const QStringList& names)
{
    QByteArray text = kFirstLine + '\n';
    for (const QString& name : names)
        text += name.toUtf8() + '\n';
    const QString path = JournalPath(base);
    const QString unfinished = path + QStringLiteral(".new");
    QFile::remove(unfinished);
    QFile file(unfinished);
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(text) == text.size() && file.flush();
    file.close();
    if (!written || !SyncFile(unfinished) || !RenameDurably(unfinished, path)) {
        QFile::remove(unfinished);
        return false;
    }
    return true;
}

bool RemoveRestoreJournal(const QString& base)
{
    return QFile::remove(JournalPath(base)) && SyncFolder(DataFolderOf(base));
}

namespace {

void RemoveCopiesOf(const QString& base)
{
    for (const DataFile& file : DataFiles())
        for (const QString& ending :
             {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(RestoringCopyOf(base, file.name) + ending);
}

// Copies with no journal come from a restore that was cut short (or refused) before its first
// rename; they are removed unless a program still holds them prepared.
void RemoveLeftCopies(const QString& base)
{
    bool left = QFileInfo::exists(DataFolderOf(base) + u'/' + kPrepareLockName);
    for (const DataFile& file : DataFiles())
        left = left || QFileInfo::exists(RestoringCopyOf(base, file.name));
    if (!left)
        return;
    const RestoreLock preparing(base, RestoreLock::Purpose::Preparing, 0);
    if (preparing.Locked())
        RemoveCopiesOf(base);
}

} // namespace

Outcome<> FinishInterruptedRestore(const QString& base)
{
    const QString path = JournalPath(base);
    const QString lockPath = DataFolderOf(base) + u'/' + kLockName;
    const Entry lockLeft = EntryAt(lockPath);
    if (EntryAt(path) == Entry::Missing && lockLeft == Entry::Missing) {
        RemoveLeftCopies(base);
        return {};
    }
    if (lockLeft == Entry::Other)
        return FailureReason{
            QStringLiteral("恢复锁 %1 不是普通文件，没有哪个程序能拿到它；所有文件都留在原处。请移走它后再启动")
                .arg(lockPath)};
    // Taken to wait out a restore under way; a lock left by a program that was killed is taken over.
    const RestoreLock lock(base, RestoreLock::Purpose::Renaming, kLockWaitMs);
    if (!lock.Locked())
        return FailureReason{QStringLiteral("另一个程序正在恢复数据，请稍后再试")};
    if (EntryAt(path) == Entry::Missing) {
        RemoveLeftCopies(base);
        return {};
    }
    // The journal is written beside its place and renamed there whole: one that does not read
    // as ours was not written by this version, and which files it meant is not known.
    Outcome<QByteArray> text = ReadJournal(path);
    Outcome<QStringList> names = text ? JournalNames(*text) : Outcome<QStringList>(FailureReason{text.Reason()});
    if (!names)
        return CannotFinish(QStringLiteral("它的记录 %1 无法读取（%2）").arg(path, names.Reason()));
    // Every copy still to put in place is checked as a restore checks it, before any rename.
    QStringList remaining;
    for (const QString& name : *names) {
        const QString copy = RestoringCopyOf(base, name);
        const Entry entry = EntryAt(copy);
        if (entry == Entry::Missing)
            continue; // already in its place
        const Outcome<FileSummary> checked =
            entry == Entry::RegularFile ? CheckDataFileCopy(copy, *DataFileNamed(name))
                                        : Outcome<FileSummary>(FailureReason{QStringLiteral("它不是普通文件")});
        if (!checked)
            return CannotFinish(QStringLiteral("%1 的恢复副本 %2 有误（%3）").arg(name, copy, checked.Reason()));
        remaining << name;
    }
    for (const QString& name : remaining) {
        const QString copy = RestoringCopyOf(base, name);
        if (std::rename(QFile::encodeName(copy).constData(),
                        QFile::encodeName(DataFolderOf(base) + u'/' + name).constData()) != 0)
            return FailureReason{QStringLiteral("无法完成上次未完成的恢复（%1 无法放回原处）").arg(name)};
    }
    if (!SyncFolder(DataFolderOf(base)) || !RemoveRestoreJournal(base))
        return FailureReason{QStringLiteral("无法完成上次未完成的恢复（无法写入数据文件夹）")};
    RemoveLeftCopies(base);
    return {};
}
