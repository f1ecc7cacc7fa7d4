#include "server/server_connect.h"

#include "server/server_schema.h"

std::unique_ptr<PgConnection> ConnectToServer(const QString& uri, QString* message)
{
    auto connection = std::make_unique<PgConnection>(uri);
    if (!connection->Ok()) {
        *message = QStringLiteral("无法连接家庭服务器：%1").arg(connection->Error());
        return nullptr;
    }
    const PgResult settings = connection->Exec(QStringLiteral("SELECT set_config('search_path', 'pg_catalog', false), "
                                                              "set_config('datestyle', 'ISO, YMD', false)"));
    if (!settings.Ok()) {
        *message = QStringLiteral("无法连接家庭服务器：%1").arg(connection->Error());
        return nullptr;
    }
    return connection;
}

std::unique_ptr<PgConnection> ConnectToFamily(const QString& uri, QString* message)
{
    std::unique_ptr<PgConnection> connection = ConnectToServer(uri, message);
    if (!connection)
        return nullptr;
    const QString refusal = CheckSchema(*connection);
    if (!refusal.isEmpty()) {
        *message = refusal;
        return nullptr;
    }
    return connection;
}
