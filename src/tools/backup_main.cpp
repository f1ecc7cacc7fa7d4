// qinghe-backup [--home DIR] [--server URI] [--to PATH] [--list]: the day's automatic backup, a
// backup to a chosen folder or .zip, or the list of automatic backups. With a family server
// (given, or the one the base directory connects to) the backup holds the server's records.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "backup/backup_folder.h"
#include "backup/backup_zip.h"
#include "backup/daily_backup.h"
#include "base/program_info.h"
#include "base/qt_translations.h"
#include "base/text_functions.h"
#include "sync/server_choice.h"
#include "sync/server_session.h"
#include "tools/command_line.h"
#include "tools/server_option.h"

namespace {

constexpr char kName[] = "qinghe-backup";

// Joined before main runs, in this file's dynamic initialisation. That works whatever order the
// source files initialise in, because kExitRuleHelp is a plain character array with a constant
// initialiser.
const QByteArray kHelpText = QByteArrayLiteral(R"(用法：qinghe-backup [--home 目录] [--server 连接串] [--to 路径]
      qinghe-backup [--home 目录] --list
备份青禾账本的全部数据文件（data/ 下的账本、收支项目和账单导入的文件）。每个文件都用 SQLite
的在线备份复制并检查过，备份才算完成。不带 --to 时做当天的自动备份（backup/YYYY-MM-DD），
数据自上次自动备份以来没有变化时不备份。基本目录连接了家庭服务器（或给出 --server）时，备份的
是家庭服务器上的记录，写成普通的数据文件。

选项：
  --home 目录    数据所在的基本目录（默认为当前目录）
  --server 连接串
                 备份家庭服务器上的记录（libpq 连接串或 postgresql:// 地址，不能含密码）
  --to 路径      备份到这个新文件夹或 .zip 文件；路径是已有的文件夹时，备份放在其中
  --list         列出自动备份
  -h, --help     显示本帮助
  --version      显示版本

)") + kExitRuleHelp;

// Works from the base directory alone. An empty list is not an error: it prints one line saying so
// and still gives kExitDone. Fields are separated by tabs, one backup to a line.
int List(const QString& base)
{
    const std::vector<ListedBackup> backups = ListAutomaticBackups(base);
    if (backups.empty())
        PrintLine(stdout, QStringLiteral("还没有自动备份"));
    for (const ListedBackup& backup : backups) {
        // The date is invalid when the contents give no last record; the line then ends in 无
        // instead of a date.
        const QDate last = LastRecordDate(backup.manifest.contents);
        PrintLine(stdout, QStringLiteral("%1\t%2\t%3\t最后一条记录 %4")
                              .arg(backup.name, backup.manifest.made.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                   ContentsText(backup.manifest.contents),
                                   last.isValid() ? DateText(last) : QStringLiteral("无")));
    }
    return kExitDone;
}

// The ending of the path picks the format, in either case: out.ZIP becomes a zip file, and another
// name a folder. An existing folder given as the path is not written into directly; the backup
// becomes a new entry inside it, named by DefaultBackupName from the same `now` that the writer
// gets.
int BackupTo(const QString& base, const QString& to, const QDateTime& now)
{
    const bool zip = to.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
    const QString target = !zip && QFileInfo(to).isDir() ? QDir(to).filePath(DefaultBackupName(now)) : to;
    const Outcome<BackupManifest> made = zip ? WriteBackupZip(base, target, now) : WriteBackupFolder(base, target, now);
    if (!made)
        return WorkFailed(kName, QStringLiteral("备份失败：%1；没有写入任何备份").arg(made.Reason()));
    PrintLine(stdout, QStringLiteral("已备份到 %1").arg(target));
    return kExitDone;
}

// A skipped backup counts as done: the outcomes AlreadyToday, Unchanged and Nothing print their
// reason and give kExitDone, just as Made does. A caller that must tell them apart has to read the
// text, since the exit status differs only for a failure.
int Daily(const QString& base, const QDateTime& now)
{
    const Outcome<DailyDone> done = RunDailyBackup(base, now);
    if (!done)
        return WorkFailed(kName, QStringLiteral("备份失败：%1；以前的备份都没有改动").arg(done.Reason()));
    switch (done->kind) {
    case DailyKind::Made:
        PrintLine(stdout, QStringLiteral("已备份到 %1").arg(done->folder));
        break;
    case DailyKind::AlreadyToday:
        PrintLine(stdout, QStringLiteral("今天已经备份过：%1").arg(done->folder));
        break;
    case DailyKind::Unchanged:
        PrintLine(stdout, QStringLiteral("数据自上次备份以来没有变化，未备份"));
        break;
    case DailyKind::Nothing:
        PrintLine(stdout, QStringLiteral("还没有数据文件，未备份"));
        break;
    }
    return kExitDone;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered from the raw arguments, before the application object exists. The parser below
    // therefore defines neither help nor version, and its options carry no descriptions: kHelpText
    // is written by hand and must be kept in step with them.
    if (AnswerHelpOrVersion(argc, argv, kName, kHelpText.constData()))
        return kExitDone;
    QCoreApplication app(argc, argv);
    InstallQtTranslations(app); // the parser's help and errors in Chinese
    QCommandLineParser parser;
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("目录"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("路径"));
    const QCommandLineOption list(QStringLiteral("list"), QString());
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("连接串"));
    parser.addOptions({home, server, to, list});
    // parse() reports a bad command line and leaves the exit to the caller, where process() would
    // end the program itself; the error can so go out through UsageError with status 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(kName, ParserProblem(parser));
    if (!parser.positionalArguments().isEmpty())
        return UsageError(kName, QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().join(u' ')));
    if (parser.isSet(to) && parser.isSet(list))
        return UsageError(kName, QStringLiteral("--to 和 --list 不能同时使用"));
    // The chosen target is named from where the program was started.
    const std::optional<QByteArray> homeBytes = RawOptionValue(argc, argv, "home");
    // Must come before EnterBaseDirectory, which may change the working directory and with it the
    // meaning of a relative path. Without --to the value is not used.
    const Outcome<QString> target = parser.isSet(to) ? PathFromStart(parser.value(to), bool(homeBytes)) : QString();
    if (!target)
        return UsageError(kName, target.Reason());
    const Outcome<QString> base = EnterBaseDirectory(homeBytes);
    if (!base)
        return WorkFailed(kName, base.Reason());
    // Listing returns before a server is looked up, so it works while the family server is away.
    if (parser.isSet(list))
        return List(*base);
    const QString uri = parser.isSet(server) ? parser.value(server) : RememberedServer(*base);
    // Kept in main's scope, so the session lives until the backup is over. Being declared after
    // `app`, it is also destroyed before it.
    const Outcome<std::unique_ptr<ServerSession>> family = OpenServerIfGiven(uri);
    if (!family)
        return WorkFailed(kName, family.Reason() + QStringLiteral("；没有写入任何备份"));
    // The clock is read once, so that a name and a time made from it agree even when the work runs
    // past midnight.
    const QDateTime now = QDateTime::currentDateTime();
    if (parser.isSet(to))
        return BackupTo(*base, *target, now);
    return Daily(*base, now);
}
