/*
 * Keeps one connection to the server and lets its notices drive the cache's catch-ups on the event
 * loop. Prepare makes the cache usable, then Start connects if needed, listens and catches up;
 * after that the socket's notifier leads to CatchUp. A lost connection ends in Lose, which drops
 * it and arms the timer that runs Start again. A connection without a notifier is one that does
 * not listen yet.
 */
#include "sync/server_session.h"

#include <QSocketNotifier>
#include <QTimer>

#include <utility>

#include "server/pg_connection.h"
#include "server/server_connect.h"
#include "server/server_tables.h"

namespace {

// The wait doubles with each loss: 500, 1000, and so on to 16000, then 30000 instead of 32000. It
// starts over once LISTEN succeeds.
constexpr int kFirstRetryMilliseconds = 500;
constexpr int kLongestRetryMilliseconds = 30000;
constexpr int kBehindRetryMilliseconds = 1000;

} // namespace

ServerSession::ServerSession(QString uri, QString cacheFolder, QObject* parent)
    : QObject(parent), uri_(std::move(uri)), cache_(std::move(cacheFolder)), retry_(new QTimer(this)),
      retryMilliseconds_(kFirstRetryMilliseconds)
{
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &ServerSession::Start);
}

ServerSession::~ServerSession() = default;

// A cache that loads is enough, even with the server away. Otherwise the connection that read it
// afresh is kept for Start to use.
Outcome<> ServerSession::Prepare()
{
    const Outcome<> loaded = cache_.Load();
    if (loaded)
        return {};
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri_);
    if (!connected)
        return FailureReason{
            QStringLiteral("%1；本机也没有可用的缓存（%2）。").arg(connected.Reason(), loaded.Reason())};
    if (const Outcome<> read = cache_.ReadAfresh(**connected); !read)
        return read;
    connection_ = connected.Take();
    return {};
}

void ServerSession::Start()
{
    if (!connection_ && !Connect())
        return;
    if (!notifier_) {
        // Listening comes before the catch-up: a change committed between the two is still
        // announced, where the other order could miss it.
        if (const Outcome<PgResult> listening =
                connection_->Exec(QStringLiteral("LISTEN ") + QString::fromUtf16(kChangeChannel));
            !listening) {
            Lose(listening.Reason());
            return;
        }
        notifier_ = new QSocketNotifier(connection_->Socket(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ServerSession::ReadNotices);
        retryMilliseconds_ = kFirstRetryMilliseconds;
        problem_.clear();
        announced_ = true;
        emit connectedChanged(true);
    }
    CatchUp();
}

bool ServerSession::Connect()
{
    Outcome<std::unique_ptr<PgConnection>> connected = ConnectToFamily(uri_);
    if (!connected) {
        Lose(connected.Reason());
        return false;
    }
    connection_ = connected.Take();
    return true;
}

void ServerSession::ReadNotices()
{
    // The socket can become readable without a notice, which needs no catch-up; several notices at
    // once share one.
    const Outcome<int> notices = connection_->TakeNotifications();
    if (!notices)
        Lose(notices.Reason());
    else if (*notices > 0)
        CatchUp();
}

void ServerSession::TakeNoticesSoon()
{
    // Notices read along with a statement's reply wait inside libpq, where the notifier cannot see
    // them. The call is queued to run after the current one, and the connection may be gone by
    // then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (connection_)
                ReadNotices();
        },
        Qt::QueuedConnection);
}

bool ServerSession::CatchUpNow() { return connection_ && CatchUp(); }

void ServerSession::CatchUpMissed()
{
    if (!behind_) {
        behind_ = true;
        emit cacheBehind(CacheBehindNote());
    }
    QTimer::singleShot(0, this, [this] { CatchUpNow(); });
}

bool ServerSession::CatchUp()
{
    const Outcome<ServerCache::CaughtUp> caught = cache_.CatchUp(*connection_);
    if (!caught) {
        // A reply cut off by a lost connection; a cache that cannot be written stays as it was
        // and the next notice tries again (a cache missing a change of its own, every second).
        if (!connection_->Connected())
            Lose(caught.Reason());
        else
            problem_ = caught.Reason();
        // While behind, each failure arms the next try. Without a connection CatchUpNow ends that
        // chain, and Start's catch-up takes over after reconnecting.
        if (behind_)
            QTimer::singleShot(kBehindRetryMilliseconds, this, [this] { CatchUpNow(); });
        return false;
    }
    if (*caught != ServerCache::CaughtUp::Unchanged)
        emit cacheChanged();
    if (behind_) {
        behind_ = false;
        emit cacheBehind(QString());
    }
    return true;
}

void ServerSession::Lose(const QString& reason)
{
    const bool wasConnected = notifier_ != nullptr;
    // Lost while the notifier's own signal runs, so it goes once that returns.
    if (notifier_) {
        // Disabled before the connection is reset, so that it does not watch a closed socket.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    connection_.reset();
    problem_ = reason;
    retry_->start(retryMilliseconds_);
    retryMilliseconds_ = std::min(retryMilliseconds_ * 2, kLongestRetryMilliseconds);
    // The first failure is announced even if there never was a connection; further failed retries
    // stay silent.
    if (wasConnected || !announced_) {
        announced_ = true;
        emit connectedChanged(false);
    }
}
