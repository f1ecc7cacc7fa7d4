/*
 * Maps an errno value to Chinese text; the caller passes the number, so it can save errno before
 * another call changes it.
 */
#include "base/system_error.h"

#include <cerrno>

QString SystemErrorText(int number)
{
    switch (number) {
    case ENAMETOOLONG:
        return QStringLiteral("名称太长（一个名称最多 255 字节）");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case EROFS:
        return QStringLiteral("是只读的文件系统");
    case ENOENT:
        return QStringLiteral("不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EEXIST:
        return QStringLiteral("已存在");
    // Opening with O_NOFOLLOW also reports ELOOP when the last name is a link, so the text covers
    // both cases.
    case ELOOP:
        return QStringLiteral("符号链接太多（或是一个链接）");
    case EIO:
        return QStringLiteral("读写磁盘时出错");
    default:
        return QStringLiteral("系统错误 %1").arg(number);
    }
}
