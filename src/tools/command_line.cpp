/*
 * Gives the command-line programs one way to report, to exit and to reach their data. The message
 * functions return the exit status, so main can print and leave in one statement. Paths need an
 * order: RawOptionValue and PathFromStart run first, while the working directory is still the one
 * the program started in, and then EnterBaseDirectory moves the process and checks the place. What
 * is opened by relative path afterwards depends on that move.
 */
#include "tools/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <unistd.h>

#include "backup/restore_journal.h"
#include "base/base_paths.h"
#include "base/system_error.h"
#include "store/data_file_list.h"
#include "store/record_file.h"

namespace {
constexpr int kToolLockWaitMs = 10000;
} // namespace

// A const array is private to its source file by default; the extern declaration in the header,
// included above, is what lets other files link to it.
const char kExitRuleHelp[] = "退出状态：\n"
                             "  0  完成\n"
                             "  1  工作失败：什么也没有写入，或只写入了一部分（消息会说明是哪一部分）\n"
                             "  2  用法错误，什么也没有做\n";

// Flushed line by line, so output into a pipe or file appears at once and not when a buffer fills.
void PrintLine(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int UsageError(const char* program, const QString& problem)
{
    // %1 stands twice and both places take the program's name.
    PrintLine(stderr, QStringLiteral("%1: %2\n请用 %1 --help 查看用法。").arg(QString::fromLatin1(program), problem));
    return kExitUsage;
}

int WorkFailed(const char* program, const QString& problem)
{
    PrintLine(stderr, QStringLiteral("%1: %2").arg(QString::fromLatin1(program), problem));
    return kExitFailed;
}

QString NegativeAmountProblem(const QString& given) { return QStringLiteral("%1 是负数：金额不能小于 0").arg(given); }

QString ParserProblem(const QCommandLineParser& parser)
{
    // A negative number reads as options (-5 as -5, -5.5 as -5 -. -5); no program takes one.
    const QStringList arguments = QCoreApplication::arguments();
    // Starts after the program's name and stops at "--", behind which a leading minus no longer
    // marks an option.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != u"--"; ++i) {
        bool number = false;
        arguments[i].toDouble(&number);
        if (number && arguments[i].startsWith(u'-'))
            return NegativeAmountProblem(arguments[i]);
    }
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("未知的选项 %1").arg(parser.unknownOptionNames().front());
    return QStringLiteral("选项缺少取值或取值多余（%1）").arg(parser.errorText());
}

std::optional<QByteArray> RawOptionValue(int argc, const char* const* argv, const char* name)
{
    const QByteArray option = QByteArray("--") + name;
    std::optional<QByteArray> value;
    // The last occurrence wins, as with the parser's value(): "--home a --home=b" gives b. The
    // separate form steps over its value, so that value is not examined as an option.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            break;
        if (argument == option && i + 1 < argc)
            value = QByteArray(argv[++i]);
        else if (argument.startsWith(option + '='))
            value = argument.mid(option.size() + 1);
    }
    return value;
}

Outcome<QString> PathFromStart(const QString& given, bool moving)
{
    if (QFileInfo(given).isAbsolute())
        return given;
    // Names the starting directory only while nothing has changed it, hence the call before
    // EnterBaseDirectory. Started in /srv/a, "out.zip" becomes "/srv/a/out.zip".
    const QString start = BaseDirectory();
    if (start != u".")
        return QDir(start).absoluteFilePath(given);
    if (!moving)
        return given;
    return FailureReason{
        QStringLiteral("当前目录的名称不是 UTF-8，无法与 --home 一起使用相对路径 %1；请给出完整路径").arg(given)};
}

Outcome<QString> EnterBaseDirectory(const std::optional<QByteArray>& home)
{
    // Several programs writing one file at once queue for its lock; under load one commit after
    // another can take longer than the window's wait.
    SetLockWait(kToolLockWaitMs);
    if (home && ::chdir(home->constData()) != 0)
        return FailureReason{
            QStringLiteral("无法进入目录 %1：%2").arg(QString::fromLocal8Bit(*home), SystemErrorText(errno))};
    const QString base = BaseDirectory();
    // Finished before the ledgers are looked for, so that the check below sees the folder as the
    // completed restore leaves it.
    if (QFileInfo(DataFolderOf(base)).isDir())
        if (const Outcome<> finished = FinishInterruptedRestore(base); !finished)
            return FailureReason{finished.Reason()};
    // Only ledgers are demanded; another data file may be absent. A failure here does not return
    // to the previous directory.
    for (const DataFile& file : DataFiles()) {
        if (file.IsLedger() && !QFileInfo(DataFilePath(base, file)).isFile())
            return FailureReason{
                QStringLiteral("%1 不是青禾账本的基本目录（data/ 下没有 %2）")
                    .arg(home ? QString::fromLocal8Bit(*home) : QStringLiteral("当前目录"), file.name)};
    }
    return base;
}
