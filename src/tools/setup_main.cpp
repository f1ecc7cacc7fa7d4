// qinghe-setup [DIRECTORY]: lays out a base directory for the program (default: the current
// directory), leaving every existing file as it is.

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>

#include "tools/base_directory.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The directory's name as the system gave it: bytes, which need not be UTF-8.
    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArrayLiteral(".");
    if (!LayOutBaseDirectoryNamed(base)) {
        std::fprintf(stderr, "qinghe-setup: could not lay out %s\n", base.constData());
        return 1;
    }
    return 0;
}
