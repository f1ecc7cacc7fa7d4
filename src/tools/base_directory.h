#pragma once

#include <QByteArray>
#include <QString>

// Lays out a base directory for the program: data/ with the two ledgers (empty) and the two
// category lists, and sysdata/ with the help text (GBK) and the family pictures. A file that
// is already there is never touched. Returns false when something could not be written.
bool LayOutBaseDirectory(const QString& base);

// The same for a directory named by the bytes the system gave (a command-line argument), made
// with its parents when missing. The lay-out runs inside it, so that a name that is not UTF-8
// never needs a text form; the working directory is the same afterwards.
bool LayOutBaseDirectoryNamed(const QByteArray& path);
