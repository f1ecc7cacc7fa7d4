#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <optional>

#include "base/outcome.h"

class QCommandLineParser;

// The exit rule every command-line program of the project shares.
enum ExitStatus : int {
    kExitDone = 0,   // the work is done
    kExitFailed = 1, // the work failed: nothing was written, or only a part, as the message says
    kExitUsage = 2,  // the command line was wrong; nothing was done
};
// The lines each program's --help ends with, stating that rule.
extern const char kExitRuleHelp[];

// One line of text on the stream, as UTF-8.
void PrintLine(FILE* stream, const QString& text);
// "PROGRAM: PROBLEM" and a pointer to --help on standard error; gives kExitUsage.
int UsageError(const char* program, const QString& problem);
// "PROGRAM: PROBLEM" on standard error; gives kExitFailed.
int WorkFailed(const char* program, const QString& problem);
// What is said of an amount given as a negative number.
QString NegativeAmountProblem(const QString& given);
// Why the parser refused the command line, in the words of the programs' help.
QString ParserProblem(const QCommandLineParser& parser);

// The value of the option --NAME (as "--NAME VALUE" or "--NAME=VALUE") as the system gave it:
// bytes, which need not be UTF-8. Nothing when it is not given.
std::optional<QByteArray> RawOptionValue(int argc, const char* const* argv, const char* name);

// A path the user gave, to use after EnterBaseDirectory: an absolute path as it is, a relative
// one made absolute from the working directory the program started in. Where that directory's
// name is not UTF-8 (so it has no text form), a relative path stays relative, which holds as
// long as no --home moves the program; with one, it fails and the reason says why.
Outcome<QString> PathFromStart(const QString& given, bool moving);

// Makes `home` (default: the working directory) the working directory, entered by its bytes as
// the main program enters its base directory, checks that it is a base directory and finishes a
// restore that was cut short there. Gives the base directory as the programs name it
// (BaseDirectory()), or a failure with the reason.
Outcome<QString> EnterBaseDirectory(const std::optional<QByteArray>& home);
