/*
 * Scans the arguments in order, skipping the program's own name, and answers the first request it
 * meets; "--" ends the scan, so "-- --help" returns false and prints nothing.
 */
#include "base/program_info.h"

#include <cstdio>
#include <cstring>

#include "base/version.h"

bool AnswerHelpOrVersion(int argc, const char* const* argv, const char* name, const char* helpText)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(helpText, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, kQingheVersion);
            return true;
        }
    }
    return false;
}
