#pragma once

#include <QByteArray>
#include <QString>

#include "base/outcome.h"

// Lays out a base directory for the program: data/ with the data files that must exist (the two
// ledgers, empty, and the two category lists with their starting entries) and sysdata/ with the
// help text (GBK) and the family pictures. A file that is already there is never touched.
// Returns false when something could not be written, after removing what it made.
bool LayOutBaseDirectory(const QString& base);

// The same for a directory named by the bytes the system gave (a command-line argument), made
// with its parents when missing. The lay-out runs inside it, so that a name that is not UTF-8
// never needs a text form; the working directory is the same afterwards. A path longer than
// the system can name is refused. On failure everything it made is removed again (the folders too) and
// the reason says why.
Outcome<> LayOutBaseDirectoryNamed(const QByteArray& path);
