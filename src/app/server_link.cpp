#include "app/server_link.h"

#include <QObject>

#include "app/main_window.h"
#include "store/record_store.h"
#include "sync/server_session.h"

void LinkWindowToServer(MainWindow& window, RecordStore& store, ServerSession& session)
{
    window.SetServerState(QString());
    store.RefuseChanges(QStringLiteral("无法连接家庭服务器，没有写入任何数据。"));
    QObject::connect(&session, &ServerSession::connectedChanged, &window, [&window](bool connected) {
        window.SetServerState(connected ? QString() : QStringLiteral("家庭服务器未连接：只能查看"));
    });
    QObject::connect(&session, &ServerSession::cacheChanged, &window, &MainWindow::ShowChangesFromElsewhere);
}
