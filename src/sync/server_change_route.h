#pragma once

#include <map>
#include <set>

#include "store/change_route.h"
#include "sync/cache_state.h"

class ServerSession;

// The connected window's change sets go to the family server first, each in one transaction:
// an overwrite or a removal only while the row still has the version the window showed (the
// cache's), so a row changed on another computer meanwhile refuses the whole set with
// ChangedElsewhereReason() and nothing is written anywhere. Once the server has committed, the
// cache takes the new versions and the files take the set as the server holds it: each insert
// under the id the server gave it. Without the server every set is refused.
//
// A set that would book a once-only record (a bill's import log entry, a recurring occurrence,
// a month's budget of a category) another computer booked first is refused by the server's
// unique key; the cache then catches up and the set is decided again from it, so the record
// is booked once. The cache takes the versions only once its files hold the set; when they
// cannot take it the change stands (it is on the server) and the cache is caught up by itself.
class ServerChangeRoute final : public ChangeRoute {
public:
    explicit ServerChangeRoute(ServerSession& session) : session_(session) {}
    Outcome<ChangeSet> Route(const ChangeSet& set) override;
    bool CaughtUpToDecideAgain() override;
    void Written() override;
    Outcome<ChangeSet> NotWritten(ChangeSet routed, const QString& why) override;

    // What the server's versions of a set are, by table: rows set, rows removed.
    struct Given {
        std::map<QString, CacheState::Versions> versions;
        std::map<QString, std::set<qint64>> removed;
    };

private:
    ServerSession& session_;
    Given given_;           // the last set the server committed, until the cache's files hold it
    bool keyTaken_ = false; // whether the last refusal can be decided again: a key taken elsewhere, a deadlock
};

// Why a change was refused while the family server cannot be reached.
QString ServerAwayReason();
// What the window says when the server took a change its cache could not.
QString CacheBehindNote();
