#pragma once

#include "store/change_route.h"

class ServerSession;

// The connected window's change sets go to the family server first, each in one transaction:
// an overwrite or a removal only while the row still has the version the window showed (the
// cache's), so a row changed on another computer meanwhile refuses the whole set with
// ChangedElsewhereReason() and nothing is written anywhere. Once the server has committed, the
// cache takes the new versions and the files take the set as the server holds it: each insert
// under the id the server gave it. Without the server every set is refused.
class ServerChangeRoute final : public ChangeRoute {
public:
    explicit ServerChangeRoute(ServerSession& session) : session_(session) {}
    Outcome<ChangeSet> Route(const ChangeSet& set) override;

private:
    ServerSession& session_;
};

// Why a change was refused while the family server cannot be reached.
QString ServerAwayReason();
