// qinghe-setup [DIRECTORY]: lays out a base directory for the program (default: the current
// directory), leaving every existing file as it is.

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>

#include "base/program_info.h"
#include "tools/base_directory.h"

namespace {

const char kHelpText[] = R"(Usage: qinghe-setup [DIRECTORY]
Lays out a base directory for 青禾账本 in DIRECTORY (default: the current directory): data/
with the two ledgers and the two category lists, sysdata/ with the help text and the family
pictures. A file that is already there is never touched.

Options:
  -h, --help     show this help and exit
      --version  show the version and exit

Exit status: 0 when the base directory is complete, 1 when something could not be written,
2 on wrong usage.
)";

int WrongUsage(const char* what, const QByteArray& argument)
{
    std::fprintf(stderr, "qinghe-setup: %s %s\nTry 'qinghe-setup --help'.\n", what, argument.constData());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, "qinghe-setup", kHelpText))
        return 0;
    QCoreApplication app(argc, argv);
    // Arguments as the system gave them: bytes, which need not be UTF-8.
    QByteArrayList operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.startsWith('-') && argument.size() > 1)
            return WrongUsage("unknown option", argument);
        else
            operands.append(argument);
    }
    if (operands.size() > 1)
        return WrongUsage("more than one directory:", operands[1]);
    const QByteArray base = operands.isEmpty() ? QByteArrayLiteral(".") : operands.first();
    if (!LayOutBaseDirectoryNamed(base)) {
        std::fprintf(stderr, "qinghe-setup: could not lay out %s\n", base.constData());
        return 1;
    }
    return 0;
}
