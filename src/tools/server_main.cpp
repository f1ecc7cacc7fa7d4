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

#include "base/version.h"
#include "server/family_roles.h"
#include "server/push_pull.h"
#include "server/server_status.h"
#include "store/data_file_list.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Print(FILE* stream, const QString& text) { std::fprintf(stream, "%s\n", text.toUtf8().constData()); }

int Usage(const QString& problem)
{
    Print(stderr, QStringLiteral("qinghe-server: %1（用 --help 查看用法）").arg(problem));
    return kUsage;
}

int Report(const ServerOutcome& outcome)
{
    if (outcome.done) {
        Print(stdout, outcome.message);
        return kDone;
    }
    Print(stderr, QStringLiteral("qinghe-server: %1").arg(outcome.message));
    return kFailed;
}

// One line typed on the terminal with its echo off.
std::optional<QString> ReadHidden(const QString& prompt)
{
    std::fprintf(stderr, "%s", prompt.toUtf8().constData());
    std::fflush(stderr);
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
    if (!read)
        return std::nullopt;
    return QString::fromStdString(line);
}

// The member's password: the first line of the file, typed on a terminal, or none.
bool MemberPassword(const QCommandLineParser& parser, const QCommandLineOption& file, const QString& name,
                    std::optional<QString>* password)
{
    if (parser.isSet(file)) {
        QFile source(parser.value(file));
        if (!source.open(QIODevice::ReadOnly)) {
            Print(stderr, QStringLiteral("qinghe-server: 无法读取密码文件 %1").arg(source.fileName()));
            return false;
        }
        const QString text = QString::fromUtf8(source.readLine()).remove(u'\n').remove(u'\r');
        if (text.isEmpty()) {
            Print(stderr, QStringLiteral("qinghe-server: 密码文件 %1 的第一行是空的").arg(source.fileName()));
            return false;
        }
        *password = text;
        return true;
    }
    if (!isatty(STDIN_FILENO))
        return true;
    const std::optional<QString> first =
        ReadHidden(QStringLiteral("为 %1 设置密码（不显示；直接回车则不设密码）：").arg(name));
    if (!first || first->isEmpty())
        return true;
    const std::optional<QString> again = ReadHidden(QStringLiteral("再输入一次："));
    if (!again || *again != *first) {
        Print(stderr, QStringLiteral("qinghe-server: 两次输入的密码不同，没有建立成员"));
        return false;
    }
    *password = first;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qinghe-server"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kQingheVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "青禾账本的家庭服务器（PostgreSQL）。URI 是 libpq 的连接串或 postgresql:// 地址，不要把密码写进去。\n"
        "  init URI                        在数据库里建立青禾账本的结构、所有者角色和成员组（需要管理员）\n"
        "  add-member URI NAME             为一位家人建立登录角色\n"
        "  status URI                      结构版本、记录数、最后的改动和成员\n"
        "  push [--home DIR] URI           把目录里的数据文件上传到空的服务器数据库\n"
        "  pull URI [--home DIR] [--force] 把服务器上的记录写成目录里的数据文件"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("数据所在的目录（默认为当前目录）"),
                                  QStringLiteral("DIR"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("add-member：从这个文件的第一行读密码"), QStringLiteral("F"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("pull：覆盖已有的数据文件"));
    parser.addOptions({home, passwordFile, force});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("init、add-member、status、push 或 pull"));
    if (!parser.parse(app.arguments()))
        return Usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toUtf8().constData(), stdout);
        return kDone;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        Print(stdout, QStringLiteral("qinghe-server %1").arg(QCoreApplication::applicationVersion()));
        return kDone;
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return Usage(QStringLiteral("缺少命令"));
    const QString command = arguments.first();
    const int wanted = command == u"add-member" ? 3 : 2;
    if (command != u"init" && command != u"add-member" && command != u"status" && command != u"push" &&
        command != u"pull")
        return Usage(QStringLiteral("不认识的命令 %1").arg(command));
    if (arguments.size() != wanted)
        return Usage(QStringLiteral("%1 需要 %2 个参数").arg(command).arg(wanted - 1));
    if (parser.isSet(home) && command != u"push" && command != u"pull")
        return Usage(QStringLiteral("--home 只用于 push 和 pull"));
    if (parser.isSet(passwordFile) && command != u"add-member")
        return Usage(QStringLiteral("--password-file 只用于 add-member"));
    if (parser.isSet(force) && command != u"pull")
        return Usage(QStringLiteral("--force 只用于 pull"));
    const QString uri = arguments[1];
    const QString base = QFileInfo(parser.isSet(home) ? parser.value(home) : QDir::currentPath()).absoluteFilePath();
    if (command == u"init")
        return Report(InitFamilyServer(uri));
    if (command == u"add-member") {
        std::optional<QString> password;
        if (!MemberPassword(parser, passwordFile, arguments[2], &password))
            return kFailed;
        return Report(AddFamilyMember(uri, arguments[2], password));
    }
    if (command == u"status")
        return Report(ServerStatus(uri));
    if (command == u"push") {
        if (!QFileInfo(DataFolderOf(base)).isDir())
            return Usage(QStringLiteral("%1 里没有 data 文件夹").arg(base));
        return Report(PushBaseDirectory(uri, base));
    }
    return Report(PullBaseDirectory(uri, base, parser.isSet(force)));
}
