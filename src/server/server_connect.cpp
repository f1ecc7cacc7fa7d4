/*
 * Opens server connections that all start with the same session settings. ConnectToServer turns
 * away a string with a password, connects and passes the result through Settled; ConnectToFamily
 * adds the schema check to that; ConnectAgain duplicates an open connection and settles it without
 * repeating the check. A caller gets a connection only after the steps of its path have succeeded.
 */
#include "server/server_connect.h"

#include <libpq-fe.h>

#include "server/server_schema.h"

namespace {

bool HoldsPassword(const QString& uri)
{
    // libpq does the parsing, so a password is found in the URI form as well as in the key=value
    // form.
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), nullptr);
    if (!options)
        return false; // libpq says what is wrong with it when it connects
    bool holds = false;
    // The array ends with a null keyword, and val is null for an option that the string does not
    // set.
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        holds = holds || (qstrcmp(option->keyword, "password") == 0 && option->val);
    PQconninfoFree(options);
    return holds;
}

// Our session settings on a connection just made.
Outcome<std::unique_ptr<PgConnection>> Settled(std::unique_ptr<PgConnection> connection)
{
    if (const Outcome<> connected = connection->Connected(); !connected) {
        return FailureReason{QStringLiteral("无法连接家庭服务器：%1").arg(connected.Reason())};
    }
    // The last argument, false, makes a setting last for the session and not just the transaction.
    // With this search_path, tables outside pg_catalog must be named with their schema.
    const Outcome<PgResult> settings =
        connection->Exec(QStringLiteral("SELECT set_config('search_path', 'pg_catalog', "
                                        "false), set_config('datestyle', 'ISO, YMD', false)"));
    if (!settings) {
        return FailureReason{QStringLiteral("无法连接家庭服务器：%1").arg(settings.Reason())};
    }
    return connection;
}

} // namespace

Outcome<> CheckNoPassword(const QString& uri)
{
    if (HoldsPassword(uri))
        return FailureReason{QStringLiteral("连接串里不能写密码（password=），没有连接：把密码写进 ~/.pgpass"
                                            "（一行 主机:端口:数据库:用户:密码，权限 0600），libpq 会从那里读取。")};
    return {};
}

Outcome<std::unique_ptr<PgConnection>> ConnectToServer(const QString& uri, const QString& password)
{
    if (const Outcome<> plain = CheckNoPassword(uri); !plain)
        return FailureReason{plain.Reason()};
    return Settled(std::make_unique<PgConnection>(uri, password));
}

Outcome<std::unique_ptr<PgConnection>> ConnectAgain(const PgConnection& connection)
{
    return Settled(connection.Again());
}

Outcome<std::unique_ptr<PgConnection>> ConnectToFamily(const QString& uri, const QString& password)
{
    Outcome<std::unique_ptr<PgConnection>> connection = ConnectToServer(uri, password);
    if (!connection)
        return connection;
    if (const Outcome<> ours = CheckSchema(**connection); !ours)
        return FailureReason{ours.Reason()};
    return connection;
}
