/*
 * Opens a libpq session with fixed settings and, for a family database, hands it over only after
 * CheckSchema has accepted the schema. A failure comes back as a reason in place of the
 * connection.
 */
#include "server/server_connect.h"

#include "server/server_schema.h"

Outcome<std::unique_ptr<PgConnection>> ConnectToServer(const QString& uri)
{
    auto connection = std::make_unique<PgConnection>(uri);
    if (!connection->Ok()) {
        return FailureReason{QStringLiteral("无法连接家庭服务器：%1").arg(connection->Error())};
    }
    // The false makes both settings last for the session, not just for one transaction;
    // CheckSchema's text comparisons need this search_path.
    const PgResult settings = connection->Exec(QStringLiteral("SELECT set_config('search_path', 'pg_catalog', false), "
                                                              "set_config('datestyle', 'ISO, YMD', false)"));
    if (!settings.Ok()) {
        return FailureReason{QStringLiteral("无法连接家庭服务器：%1").arg(connection->Error())};
    }
    return connection;
}

Outcome<std::unique_ptr<PgConnection>> ConnectToFamily(const QString& uri)
{
    Outcome<std::unique_ptr<PgConnection>> connection = ConnectToServer(uri);
    if (!connection)
        return connection;
    if (const Outcome<> ours = CheckSchema(**connection); !ours)
        return FailureReason{ours.Reason()};
    return connection;
}
