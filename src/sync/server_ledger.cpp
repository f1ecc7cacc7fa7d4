#include "sync/server_ledger.h"

#include "base/base_paths.h"
#include "server/server_connect.h"
#include "sync/cache_place.h"

namespace {

FailureReason Away(const QString& why) { return FailureReason{ServerAwayReason() + u'\n' + why}; }

} // namespace

Outcome<std::unique_ptr<ServerSession>> OpenServerLedger(const QString& uri)
{
    if (const Outcome<> plain = CheckNoPassword(uri); !plain)
        return FailureReason{plain.Reason()};
    const Outcome<QString> folder = CacheFolderOf(uri);
    if (!folder)
        return FailureReason{folder.Reason()};
    auto session = std::make_unique<ServerSession>(uri, *folder);
    if (const Outcome<> prepared = session->Prepare(); !prepared)
        return Away(prepared.Reason());
    // A command works on the server as it is now: a cache that cannot catch up is not used.
    session->Start();
    if (!session->Connected())
        return Away(session->Problem());
    if (!session->Problem().isEmpty())
        return FailureReason{session->Problem()};
    UseDataFolder(session->Cache().DataFolder());
    return session;
}

void DecideOnSession(ServerSession& session, const std::function<void()>& change)
{
    QMetaObject::invokeMethod(
        &session,
        [&session, &change] {
            // A catch-up that finds the connection gone is how a lost server is noticed first.
            session.CatchUpNow();
            change();
        },
        Qt::BlockingQueuedConnection);
}
