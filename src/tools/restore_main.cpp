// qinghe-restore [--home DIR] [--server URI] [--yes] PATH: checks the backup at PATH (a folder or
// a .zip), shows what it holds, asks, keeps the current files (or the server's records) in
// backup/恢复前-… and restores.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <iostream>
#include <string>

#include "backup/backup_manifest.h"
#include "backup/checked_restore.h"
#include "base/program_info.h"
#include "base/qt_translations.h"
#include "sync/server_session.h"
#include "tools/command_line.h"
#include "tools/server_option.h"
#include "tools/server_restore.h"

namespace {

constexpr char kName[] = "qinghe-restore";

const QByteArray kHelpText = QByteArrayLiteral(R"(用法：qinghe-restore [--home 目录] [--server 连接串] [--yes] 备份
从备份文件夹或 .zip 文件恢复青禾账本的数据文件。先把备份里的每个文件复制出来并检查，列出备份的
内容并询问；同意后，现有的数据文件先保存到 backup/恢复前-YYYYMMDD-HHMMSS，再一起换成备份里的
文件（要么全部换成，要么一个也不换）。备份里没有账单导入记录时，导入记录只保留恢复后的账本里
还有的那些记录，之后导入过的账单可以再次导入。
带 --server 时恢复到家庭服务器：检查之后，先把服务器上现有的记录作为普通数据文件备份到
backup/恢复前-YYYYMMDD-HHMMSS，再在一个事务里把服务器上备份所含的表换成备份里的记录。

选项：
  --home 目录    数据所在的基本目录（默认为当前目录）
  --server 连接串
                 恢复到家庭服务器（libpq 连接串或 postgresql:// 地址，不能含密码）
  --yes          不询问，直接恢复
  -h, --help     显示本帮助
  --version      显示版本

)") + kExitRuleHelp;

// Only y, Y and yes count as agreement. An empty line, the end of input, YES or a y with a space
// after it all mean no, so a run without a terminal or piped input replaces nothing unless --yes
// is given.
bool UserAgrees()
{
    std::fputs("用这个备份替换现有的数据吗？[y/N] ", stdout);
    // The question has no line end, so it could stay in the buffer while the program already waits
    // for the answer.
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

// The same onto the family server: its present records are kept first, then replaced.
int RestoreOnServer(const QString& base, const QString& source, const QString& uri, bool agreed)
{
    // The connection comes first, so an unreachable server ends the run before the backup is
    // examined.
    const Outcome<std::unique_ptr<ServerSession>> family = OpenServerIfGiven(uri);
    if (!family)
        return WorkFailed(kName, family.Reason());
    // Prepare is given the backup only and not the session; the server comes into play with
    // Commit, after the user has agreed.
    const Outcome<std::unique_ptr<ServerRestore>> restore = ServerRestore::Prepare(source);
    if (!restore)
        return WorkFailed(kName, QStringLiteral("%1；家庭服务器上没有改动任何数据").arg(restore.Reason()));
    PrintLine(stdout, QStringLiteral("备份内容：%1").arg(ContentsText((*restore)->Contents())));
    // The contents are printed in either case. With --yes the question is skipped, because the
    // second half of the condition is not evaluated.
    if (!agreed && !UserAgrees()) {
        PrintLine(stdout, QStringLiteral("没有恢复，家庭服务器上没有改动任何数据"));
        return kExitFailed;
    }
    // Hands back the place where the former records were kept, which is why it needs the base
    // directory and the time as well as the session.
    const Outcome<QString> kept = (*restore)->Commit(**family, base, QDateTime::currentDateTime());
    if (!kept)
        return WorkFailed(kName, kept.Reason());
    PrintLine(stdout, QStringLiteral("已恢复到家庭服务器；服务器上原来的记录保存在 %1").arg(*kept));
    return kExitDone;
}

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kName, kHelpText.constData()))
        return kExitDone;
    QCoreApplication app(argc, argv);
    InstallQtTranslations(app); // the parser's help and errors in Chinese
    QCommandLineParser parser;
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("目录"));
    const QCommandLineOption yes(QStringLiteral("yes"), QString());
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("连接串"));
    parser.addOptions({home, server, yes});
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(kName, ParserProblem(parser));
    // One run restores one backup, so both no path and a second path are refused.
    if (parser.positionalArguments().size() != 1)
        return UsageError(kName, QStringLiteral("需要一个备份的路径"));
    // The backup is named from where the program was started.
    const std::optional<QByteArray> homeBytes = RawOptionValue(argc, argv, "home");
    // Must stay ahead of EnterBaseDirectory, or a relative path would be looked for in the wrong
    // directory.
    const Outcome<QString> source = PathFromStart(parser.positionalArguments().front(), bool(homeBytes));
    if (!source)
        return UsageError(kName, source.Reason());
    const Outcome<QString> base = EnterBaseDirectory(homeBytes);
    if (!base)
        return WorkFailed(kName, base.Reason());
    // From here the two kinds of restore part. The server branch returns its own status, and
    // everything below deals with the files of the base directory only.
    if (parser.isSet(server))
        return RestoreOnServer(*base, *source, parser.value(server), parser.isSet(yes));
    // Works in two steps like the server branch. A failure here is reported as having changed no
    // file, and the object must live until Commit, which uses what was prepared.
    const Outcome<std::unique_ptr<PreparedRestore>> restore = PreparedRestore::Prepare(*base, *source);
    if (!restore)
        return WorkFailed(kName, QStringLiteral("%1；没有改动任何文件").arg(restore.Reason()));
    PrintLine(stdout, QStringLiteral("备份内容：%1").arg(ContentsText((*restore)->Contents())));
    // Declining ends with kExitFailed, so a calling script can tell it from a finished restore.
    if (!parser.isSet(yes) && !UserAgrees()) {
        PrintLine(stdout, QStringLiteral("没有恢复，没有改动任何文件"));
        return kExitFailed;
    }
    // The present files are put aside as part of this call, and its result is the place where they
    // went. The time is passed in because the folder's name, 恢复前-YYYYMMDD-HHMMSS, carries it.
    const Outcome<QString> kept = (*restore)->Commit(QDateTime::currentDateTime());
    if (!kept)
        return WorkFailed(kName, kept.Reason());
    PrintLine(stdout, QStringLiteral("已恢复；原来的文件保存在 %1").arg(*kept));
    return kExitDone;
}
