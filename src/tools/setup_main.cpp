// qinghe-setup [DIRECTORY]: lays out a base directory for the program (default: the current
// directory), leaving every existing file as it is.

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include "tools/base_directory.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString base = arguments.size() > 1 ? arguments[1] : QDir::currentPath();
    if (!LayOutBaseDirectory(base)) {
        std::fprintf(stderr, "qinghe-setup: could not lay out %s\n", QFile::encodeName(base).constData());
        return 1;
    }
    return 0;
}
