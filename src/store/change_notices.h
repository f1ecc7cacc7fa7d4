#pragma once

#include "base/file_stamp.h"

#include <QObject>
#include <QStringList>

#include <map>

class QFileSystemWatcher;

// Says which data files changed, the same way whoever changed them: a set this program applied,
// or another program (the phone service, sqlite3, a restore) writing, replacing or removing a
// file of the watched folder. Windows and pages follow filesChanged and never poll.
class ChangeNotices final : public QObject {
    Q_OBJECT
public:
    explicit ChangeNotices(QObject* parent = nullptr);

    // Watches every record file in the folder, and the folder for files put in place or taken away.
    void WatchFolder(const QString& folder);
    // The files at paths changed through this program; their stamps are taken now, so that the
    // watch does not tell the same change again. Told once the event loop runs again, so that no
    // listener reads the files in the middle of the change that wrote them.
    void Tell(const QStringList& paths);

signals:
    void filesChanged(const QStringList& paths);

private:
    // Tells the files whose stamps differ from the ones last taken.
    void LookAtFolder();
    void LookAtFile(const QString& path);
    void Deliver();

    QFileSystemWatcher* watch_ = nullptr;
    QString folder_;
    std::map<QString, FileStamp> stamps_;
    QStringList told_; // by Tell, not yet delivered
};
