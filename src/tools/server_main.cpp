// qinghe-server init|add-member|status|push|pull: sets up a family server on PostgreSQL,
// makes its members, tells its state, and moves a base directory's data files onto it and back.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "base/program_info.h"
#include "base/qt_translations.h"
#include "server/family_roles.h"
#include "server/password_file.h"
#include "server/push_pull.h"
#include "server/server_status.h"
#include "store/data_file_list.h"
#include "tools/command_line.h"

namespace {

const char kName[] = "qinghe-server";

const QByteArray kHelpText = QByteArrayLiteral(R"(用法：qinghe-server init URI
      qinghe-server add-member URI 名字 [--password-file 文件 | --no-password] [--read-only]
      qinghe-server status URI
      qinghe-server push [--home 目录] URI
      qinghe-server pull URI [--home 目录] [--force]
青禾账本的家庭服务器（PostgreSQL）。URI 是 libpq 的连接串或 postgresql:// 地址，不要把密码
写进去（密码由 libpq 从 ~/.pgpass 读取或询问）；家外的服务器请加 sslmode=verify-full。

命令：
  init        在数据库里建立或升级青禾账本的结构、所有者角色和成员组（需要服务器管理员）
  add-member  为一位家人建立登录角色（没有 --password-file 时在终端上询问密码）；
              名字请带上家庭的前缀（如 wang_mama），一台服务器上的几个家庭才不会重名
  status      结构版本、各表的记录数、最后的改动、最近的删除和成员
  push        把基本目录的数据文件上传到空的服务器数据库（一个事务，全部或什么也不上传）
  pull        把服务器上的记录写成基本目录的数据文件（不加 --force 不覆盖已有的文件）

选项：
  --home 目录             push、pull：数据所在的基本目录（默认为当前目录）
  --password-file 文件    add-member：从这个文件的第一行读密码（只能本人可读，最多 1 KB）
  --no-password           add-member：不设密码（按服务器的登录规则登录，如本机的 peer）
  --read-only             add-member：这位家人只能查看，不能改动（如孩子的登录）
  --force                 pull：覆盖已有的数据文件
  -h, --help              显示本帮助
  --version               显示版本

)") + kExitRuleHelp;

// Shared ending of the five commands: the outcome's text goes to stdout with the success status,
// or its reason goes through WorkFailed, whose result becomes the exit status.
int Report(const Outcome<QString>& outcome)
{
    if (!outcome)
        return WorkFailed(kName, outcome.Reason());
    PrintLine(stdout, *outcome);
    return kExitDone;
}

// One line typed on the terminal with its echo off.
std::optional<QString> ReadHidden(const QString& prompt)
{
    // The prompt goes to stderr, which keeps stdout for the command's result.
    std::fprintf(stderr, "%s", prompt.toUtf8().constData());
    std::fflush(stderr);
    termios saved{};
    // tcgetattr fails when stdin is not a terminal. Then nothing is switched off, and nothing may
    // be put back from the zeroed settings.
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        // Only the echo is cleared, so the terminal still gathers a whole line and backspace still
        // works.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH drops what was typed before the prompt, so stray keys do not become part of
        // the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // An empty line still counts as read and gives an empty string; only the end of input or a
    // read error gives nullopt. MemberPassword treats the two differently.
    const bool read = bool(std::getline(std::cin, line));
    // The echo comes back before either return, or the user's shell would be left without it.
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line is ended here.
    std::fprintf(stderr, "\n");
    if (!read)
        return std::nullopt;
    return QString::fromStdString(line);
}

// The member's password: the first line of the file, typed on a terminal, or none when asked
// for none (a passwordless login is never made by mistake, such as a script without a terminal).
bool MemberPassword(const QCommandLineParser& parser, const QCommandLineOption& file,
                    const QCommandLineOption& noPassword, const QString& name, std::optional<QString>* password)
{
    // True with the password left unset means a login without one. False means that the reason has
    // already been printed and main only has to return the failure status.
    if (parser.isSet(noPassword))
        return true;
    if (parser.isSet(file)) {
        const Outcome<QString> read = ReadPasswordFile(parser.value(file));
        if (!read) {
            WorkFailed(kName, read.Reason());
            return false;
        }
        *password = *read;
        return true;
    }
    // Checked before prompting: a script's piped input must not be taken for a password, nor its
    // end for a wish to have none.
    if (!isatty(STDIN_FILENO)) {
        WorkFailed(kName, QStringLiteral("没有终端可以询问密码，没有建立成员：用 --password-file 给出密码文件，"
                                         "或用 --no-password 建立不带密码的成员"));
        return false;
    }
    const std::optional<QString> first =
        ReadHidden(QStringLiteral("为 %1 设置密码（不显示；直接回车则不设密码）：").arg(name));
    if (!first) {
        WorkFailed(kName, QStringLiteral("没有读到密码，没有建立成员"));
        return false;
    }
    // Enter alone at the first prompt chooses no password, as the prompt says, and needs no
    // repetition.
    if (first->isEmpty())
        return true;
    const std::optional<QString> again = ReadHidden(QStringLiteral("再输入一次："));
    // The end of input at the second prompt counts as a mismatch too, so an unconfirmed password
    // is not used.
    if (!again || *again != *first) {
        WorkFailed(kName, QStringLiteral("两次输入的密码不同，没有建立成员"));
        return false;
    }
    *password = first;
    return true;
}

} // namespace

// Settles the whole command line before a server function is called: the command, its number of
// arguments, then which options belong to it. Wrong usage therefore ends without touching the
// database.
int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kName, kHelpText.constData()))
        return kExitDone;
    QCoreApplication app(argc, argv);
    InstallQtTranslations(app); // the parser's help and errors in Chinese
    QCommandLineParser parser;
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("目录"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(), QStringLiteral("文件"));
    const QCommandLineOption noPassword(QStringLiteral("no-password"), QString());
    const QCommandLineOption readOnly(QStringLiteral("read-only"), QString());
    const QCommandLineOption force(QStringLiteral("force"), QString());
    parser.addOptions({home, passwordFile, noPassword, readOnly, force});
    // parse() only reports a problem, where process() would print it and exit by itself; this way
    // the tool's own usage message and status are kept.
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(kName, ParserProblem(parser));
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return UsageError(kName, QStringLiteral("缺少命令"));
    const QString command = arguments.first();
    // The count includes the command itself: add-member, URI and name make 3, the other commands
    // and their URI make 2. The message below takes one off, so "add-member URI" is told that it
    // needs 2 arguments.
    const int wanted = command == u"add-member" ? 3 : 2;
    if (command != u"init" && command != u"add-member" && command != u"status" && command != u"push" &&
        command != u"pull")
        return UsageError(kName, QStringLiteral("不认识的命令 %1").arg(command));
    // An exact match, so a surplus argument is refused like a missing one.
    if (arguments.size() != wanted)
        return UsageError(kName, QStringLiteral("%1 需要 %2 个参数").arg(command).arg(wanted - 1));
    // One parser knows the options of all commands, so an option given to the wrong command parses
    // well and has to be refused here rather than silently ignored.
    if (parser.isSet(home) && command != u"push" && command != u"pull")
        return UsageError(kName, QStringLiteral("--home 只用于 push 和 pull"));
    for (const QCommandLineOption* option : {&passwordFile, &noPassword, &readOnly})
        if (parser.isSet(*option) && command != u"add-member")
            return UsageError(kName, QStringLiteral("--%1 只用于 add-member").arg(option->names().first()));
    if (parser.isSet(passwordFile) && parser.isSet(noPassword))
        return UsageError(kName, QStringLiteral("--password-file 和 --no-password 只能用一个"));
    if (parser.isSet(force) && command != u"pull")
        return UsageError(kName, QStringLiteral("--force 只用于 pull"));
    const QString uri = arguments[1];
    // Made absolute against the current directory; only push and pull use it.
    const QString base = QFileInfo(parser.isSet(home) ? parser.value(home) : QDir::currentPath()).absoluteFilePath();
    if (command == u"init")
        return Report(InitFamilyServer(uri));
    if (command == u"add-member") {
        std::optional<QString> password;
        if (!MemberPassword(parser, passwordFile, noPassword, arguments[2], &password))
            return kExitFailed;
        return Report(AddFamilyMember(uri, arguments[2], password,
                                      parser.isSet(readOnly) ? MemberRights::ReadOnly : MemberRights::ReadAndChange));
    }
    if (command == u"status")
        return Report(ServerStatus(uri));
    if (command == u"push") {
        // A mistyped --home is caught as wrong usage before the push begins.
        if (!QFileInfo(DataFolderOf(base)).isDir())
            return UsageError(kName, QStringLiteral("%1 里没有 data 文件夹").arg(base));
        return Report(PushBaseDirectory(uri, base));
    }
    // Only pull is left, since unknown commands were refused above.
    return Report(PullBaseDirectory(uri, base, parser.isSet(force)));
}
