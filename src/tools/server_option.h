#pragma once

#include <QString>

#include <memory>

#include "base/outcome.h"

class ServerSession;

// What each tool's --help says of --server.
extern const char kServerOptionHelp[];

// The family server a tool works on (--server URI), opened once the base directory is entered
// (see OpenServerLedger): null when no URI is given. A tool's store takes the session's
// Changes() as its route, and the session must outlive the store.
Outcome<std::unique_ptr<ServerSession>> OpenServerIfGiven(const QString& uri);
