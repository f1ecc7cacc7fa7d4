#pragma once

#include <QString>

#include <memory>

#include "base/outcome.h"

class MainWindow;
class RecordStore;
class ServerSession;

// The window over the family server's cache: the status line says when the server is away,
// another computer's changes show on the page, and the window's own changes are refused
// (they reach the server only through a version-checked change set).
void LinkWindowToServer(MainWindow& window, RecordStore& store, ServerSession& session);

// The session of the server at uri with its cache ready (read afresh when it cannot serve), and
// the program's data folder pointed at the cache; a failure when there is neither.
Outcome<std::unique_ptr<ServerSession>> OpenServerSession(const QString& uri);
