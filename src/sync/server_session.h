#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "base/outcome.h"
#include "sync/server_cache.h"
#include "sync/server_change_route.h"

class PgConnection;
class QSocketNotifier;
class QTimer;

// The window's link to the family server: its cache, and while connected a LISTEN on the
// change channel watched from the event loop (no thread waits on the network). A notice only
// says "read the log": each one costs one catch-up. When the server goes away the cache stays
// as it is and the session tries again by itself, waiting twice as long each time up to 30 s.
class ServerSession final : public QObject {
    Q_OBJECT
public:
    ServerSession(QString uri, QString cacheFolder, QObject* parent = nullptr);
    ~ServerSession() override;

    // Before the window reads anything: a cache that passes its checks serves as it is (the
    // catch-up comes with Start); otherwise the server is read afresh into it. A failure when
    // there is neither a usable cache nor a server to read one from.
    Outcome<> Prepare();
    // Connects (or keeps the connection Prepare made), listens and catches up; call once the
    // window shows.
    void Start();
    bool Connected() const { return bool(connection_); }
    ServerCache& Cache() { return cache_; }
    // The connection while connected, else null; a change set goes to the server on it.
    PgConnection* Connection() { return connection_.get(); }
    // Where the window's change sets go: to the server while connected, else refused.
    ChangeRoute& Changes() { return route_; }
    // Reads, once the event loop is back, the notices that came with statements run here (libpq
    // takes them off the socket then, so its notifier does not fire for them).
    void TakeNoticesSoon();
    // Catches up at once (outside any lock of the cache's files): whether the cache now holds
    // what the server's log says.
    bool CatchUpNow();
    // The server took a change the cache's files could not: they catch up by themselves, again
    // every second until they can, and cacheBehind says so meanwhile.
    void CatchUpMissed();
    // Why the last connection failed or ended; empty while connected.
    QString Problem() const { return problem_; }

signals:
    void connectedChanged(bool connected);
    // The cache's files changed: what shows them should read them again.
    void cacheChanged();
    // What the window says while the cache misses a change the server took; empty once it
    // holds it again.
    void cacheBehind(const QString& note);

private:
    bool Connect();
    void ReadNotices();
    bool CatchUp();
    void Lose(const QString& reason);

    QString uri_;
    ServerCache cache_;
    ServerChangeRoute route_{*this};
    std::unique_ptr<PgConnection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* retry_ = nullptr;
    int retryMilliseconds_;
    QString problem_;
    bool announced_ = false; // whether connectedChanged told the state once
    bool behind_ = false;    // whether the cache misses a change of its own the server took
};
