#pragma once

#include <QString>

#include <memory>

#include "base/outcome.h"

class MainWindow;
class RecordStore;
class ServerSession;

// The window over the family server's cache: the status line says when the server is away,
// another computer's changes show on the page, and the window's own changes go to the server
// as version-checked change sets before the cache takes them (refused while it is away).
void LinkWindowToServer(MainWindow& window, RecordStore& store, ServerSession& session);

// The session of the server at uri with its cache ready (read afresh when it cannot serve), and
// the program's data folder pointed at the cache; a failure when there is neither.
Outcome<std::unique_ptr<ServerSession>> OpenServerSession(const QString& uri);
