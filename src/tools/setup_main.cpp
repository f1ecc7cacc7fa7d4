// qinghe-setup [DIRECTORY]: lays out a base directory for the program (default: the current
// directory), leaving every existing file as it is.

#include <QByteArray>
#include <QCoreApplication>

#include "base/program_info.h"
#include "tools/base_directory.h"
#include "tools/command_line.h"

namespace {

constexpr char kName[] = "qinghe-setup";

const QByteArray kHelpText = QByteArrayLiteral(R"(用法：qinghe-setup [目录]
在目录（默认为当前目录）里布置青禾账本的基本目录：data/ 里的两个账本和两个收支项目列表，sysdata/
里的帮助文字和家庭成员的照片。已有的文件一律不动；没能布置完整时，把这次建立的文件和文件夹全部
删去，并说明原因。

选项：
  -h, --help     显示本帮助
  --version      显示版本

)") + kExitRuleHelp;

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kName, kHelpText.constData()))
        return kExitDone;
    QCoreApplication app(argc, argv);
    // Arguments as the system gave them: bytes, which need not be UTF-8.
    QByteArrayList operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.startsWith('-') && argument.size() > 1)
            return UsageError(kName, QStringLiteral("未知的选项 %1").arg(QString::fromLocal8Bit(argument)));
        else
            operands.append(argument);
    }
    if (operands.size() > 1)
        return UsageError(kName,
                          QStringLiteral("只能给出一个目录（多出了 %1）").arg(QString::fromLocal8Bit(operands[1])));
    const QByteArray base = operands.isEmpty() ? QByteArrayLiteral(".") : operands.first();
    if (const Outcome<> laidOut = LayOutBaseDirectoryNamed(base); !laidOut)
        return WorkFailed(kName, QStringLiteral("无法布置 %1：%2；这次建立的文件都已删去")
                                     .arg(QString::fromLocal8Bit(base), laidOut.Reason()));
    return kExitDone;
}
