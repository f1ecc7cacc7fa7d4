/*
 * Turns a tool's --server value into a session; an empty URI succeeds with a null pointer.
 */
#include "tools/server_option.h"

#include "sync/server_ledger.h"

const char kServerOptionHelp[] = "在家庭服务器上做同样的事（libpq 连接串或 postgresql:// 地址，不能含密码）";

Outcome<std::unique_ptr<ServerSession>> OpenServerIfGiven(const QString& uri)
{
    if (uri.isEmpty())
        return std::unique_ptr<ServerSession>();
    return OpenServerLedger(uri);
}
