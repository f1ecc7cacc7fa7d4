#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "base/outcome.h"
#include "sync/server_session.h"

// The family server's ledger for a command, opened the way the window opens it: the cache
// prepared (read afresh when it cannot serve), caught up once, and the program's data folder
// pointed at it. A store given session->Changes() as its change route then sends every change
// to the server as one version-checked transaction before the cache takes it. Refuses a
// connection string holding a password, and a server that cannot be reached
// (ServerAwayReason(), then why), so that nothing is written anywhere.
Outcome<std::unique_ptr<ServerSession>> OpenServerLedger(const QString& uri);

// Runs a change where the session lives, after the cache caught up, and waits until it ran: for
// a program whose changes come from threads of their own (never the session's own, which would
// wait for itself) while the session's thread runs the event loop that keeps the connection,
// notices it going and reconnects (backing off). While the server is away the change's sets
// are refused with ServerAwayReason().
void DecideOnSession(ServerSession& session, const std::function<void()>& change);
