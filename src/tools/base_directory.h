#pragma once

#include <QString>

// Lays out a base directory for the program: data/ with the two ledgers (empty) and the two
// category lists, and sysdata/ with the help text (GBK) and the family pictures. A file that
// is already there is never touched. Returns false when something could not be written.
bool LayOutBaseDirectory(const QString& base);
