#pragma once

class MainWindow;
class RecordStore;
class ServerSession;

// The window over the family server's cache: the status line says when the server is away,
// another computer's changes show on the page, and the window's own changes are refused
// (they reach the server only through a version-checked change set).
void LinkWindowToServer(MainWindow& window, RecordStore& store, ServerSession& session);
