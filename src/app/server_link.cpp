/*
 * Connects the window and its record store to a server session, and opens such a session with its
 * prepared cache as the data folder.
 */
#include "app/server_link.h"

#include <QObject>

#include "app/main_window.h"
#include "base/base_paths.h"
#include "store/record_store.h"
#include "sync/cache_place.h"
#include "sync/server_session.h"

void LinkWindowToServer(MainWindow& window, RecordStore& store, ServerSession& session)
{
    // The empty text shows no server problem, yet the call still marks the window as showing the
    // server and disables restoring.
    window.SetServerState(QString());
    store.SetChangeRoute(&session.Changes());
    session.Cache().WriteThrough(store);
    QObject::connect(&session, &ServerSession::connectedChanged, &window, [&window](bool connected) {
        window.SetServerState(connected ? QString() : QStringLiteral("家庭服务器未连接：只能查看"));
    });
    QObject::connect(&session, &ServerSession::cacheChanged, &window, &MainWindow::ShowChangesFromElsewhere);
    QObject::connect(&session, &ServerSession::cacheBehind, &window, &MainWindow::SetServerState);
}

Outcome<std::unique_ptr<ServerSession>> OpenServerSession(const QString& uri)
{
    const Outcome<QString> folder = CacheFolderOf(uri);
    if (!folder)
        return FailureReason{folder.Reason()};
    auto session = std::make_unique<ServerSession>(uri, *folder);
    if (const Outcome<> prepared = session->Prepare(); !prepared)
        return FailureReason{prepared.Reason()};
    // Reached only after Prepare succeeded, so a failure there leaves the data folder setting
    // alone.
    UseDataFolder(session->Cache().DataFolder());
    return session;
}
