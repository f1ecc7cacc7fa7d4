#include "store/change_notices.h"
#include "store/data_file_list.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QMetaMethod>

#include <utility>

namespace {

// The record files of the folder: their journals come and go with every commit and tell nothing.
QFileInfoList RecordFilesIn(const QString& folder)
{
    QStringList names;
    for (const DataFile& file : DataFiles())
        names << file.name;
    return QDir(folder).entryInfoList(names, QDir::Files);
}

} // namespace

ChangeNotices::ChangeNotices(QObject* parent) : QObject(parent) {}

void ChangeNotices::WatchFolder(const QString& folder)
{
    // Made here rather than with the store: tools that never watch run without an event loop.
    delete watch_;
    watch_ = new QFileSystemWatcher(this);
    connect(watch_, &QFileSystemWatcher::directoryChanged, this, &ChangeNotices::LookAtFolder);
    connect(watch_, &QFileSystemWatcher::fileChanged, this, &ChangeNotices::LookAtFile);
    stamps_.clear();
    folder_ = folder;
    watch_->addPath(folder);
    for (const QFileInfo& file : RecordFilesIn(folder)) {
        stamps_[file.absoluteFilePath()] = StampOf(file.absoluteFilePath());
        watch_->addPath(file.absoluteFilePath());
    }
}

void ChangeNotices::Tell(const QStringList& paths)
{
    // Tools without a listener (and without an event loop) have nothing to be told.
    if (paths.isEmpty() || !isSignalConnected(QMetaMethod::fromSignal(&ChangeNotices::filesChanged)))
        return;
    const bool posted = !told_.isEmpty();
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        stamps_[absolute] = StampOf(absolute);
        if (!told_.contains(absolute))
            told_ << absolute;
    }
    if (!posted)
        QMetaObject::invokeMethod(this, &ChangeNotices::Deliver, Qt::QueuedConnection);
}

void ChangeNotices::Deliver()
{
    const QStringList told = std::exchange(told_, {});
    emit filesChanged(told);
}

void ChangeNotices::LookAtFolder()
{
    // A file put in place by a rename, or made anew, needs a watch of its own; one removed is
    // told with the others whose stamps moved.
    QStringList changed;
    std::map<QString, FileStamp> now;
    for (const QFileInfo& file : RecordFilesIn(folder_))
        now[file.absoluteFilePath()] = StampOf(file.absoluteFilePath());
    for (const auto& [path, stamp] : now) {
        const auto known = stamps_.find(path);
        if (known == stamps_.end() || !(known->second == stamp))
            changed << path;
        if (!watch_->files().contains(path))
            watch_->addPath(path);
    }
    for (const auto& [path, stamp] : stamps_)
        if (!now.count(path))
            changed << path;
    stamps_ = std::move(now);
    if (!changed.isEmpty())
        emit filesChanged(changed);
}

void ChangeNotices::LookAtFile(const QString& path)
{
    const FileStamp stamp = StampOf(path);
    FileStamp& known = stamps_[path];
    if (known == stamp)
        return;
    known = stamp;
    // A watch ends when its file is replaced; the folder's look puts it back.
    if (stamp.exists && !watch_->files().contains(path))
        watch_->addPath(path);
    emit filesChanged({path});
}
