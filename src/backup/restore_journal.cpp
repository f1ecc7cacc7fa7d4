#include "backup/restore_journal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cstdio>

#include "backup/durable_files.h"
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

QString JournalPath(const QString& base) { return DataFolderOf(base) + u'/' + kJournalName; }

bool IsDataFileName(const QString& name)
{
    for (const DataFile& file : DataFiles())
        if (file.name == name)
            return true;
    return false;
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

bool FinishInterruptedRestore(const QString& base, QString* error)
{
    const QString path = JournalPath(base);
    const bool lockLeft = QFileInfo::exists(DataFolderOf(base) + u'/' + kLockName);
    if (!QFileInfo::exists(path) && !lockLeft) {
        RemoveLeftCopies(base);
        return true;
    }
    // Taken to wait out a restore under way; a lock left by a program that was killed is taken over.
    const RestoreLock lock(base, RestoreLock::Purpose::Renaming, kLockWaitMs);
    if (!lock.Locked()) {
        *error = QStringLiteral("另一个程序正在恢复数据，请稍后再试");
        return false;
    }
    if (!QFileInfo::exists(path)) {
        RemoveLeftCopies(base);
        return true;
    }
    QFile journal(path);
    if (!journal.open(QIODevice::ReadOnly) || journal.size() > 64 * 1024) {
        *error = QStringLiteral("无法读取未完成的恢复的记录 %1").arg(path);
        return false;
    }
    const QList<QByteArray> lines = journal.readAll().split('\n');
    journal.close();
    // A journal cut short was never complete, so no rename had begun: nothing to finish.
    const bool complete = !lines.isEmpty() && lines.front() == kFirstLine && lines.back().isEmpty();
    for (qsizetype i = 1; complete && i + 1 < lines.size(); ++i) {
        const QString name = QString::fromUtf8(lines[i]);
        if (!IsDataFileName(name))
            continue;
        const QString copy = RestoringCopyOf(base, name);
        if (!QFileInfo::exists(copy))
            continue; // already in its place
        if (std::rename(QFile::encodeName(copy).constData(),
                        QFile::encodeName(DataFolderOf(base) + u'/' + name).constData()) != 0) {
            *error = QStringLiteral("无法完成上次未完成的恢复（%1 无法放回原处）").arg(name);
            return false;
        }
    }
    if (!SyncFolder(DataFolderOf(base)) || !RemoveRestoreJournal(base)) {
        *error = QStringLiteral("无法完成上次未完成的恢复（无法写入数据文件夹）");
        return false;
    }
    RemoveLeftCopies(base);
    return true;
}
