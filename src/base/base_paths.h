#pragma once

#include <QString>

// Where things live in a base directory: every path to its folders is made here.
inline constexpr char16_t kDataFolder[] = u"data";
inline constexpr char16_t kSysdataFolder[] = u"sysdata";

// Base directory: the current working directory, without a trailing separator; "." when its
// name is not UTF-8, so that paths into it never pass through a text form of its name.
QString BaseDirectory();
// A record file in data/ of the base directory, or in the folder UseDataFolder named for the
// program's own base directory.
QString DataPath(const QString& fileName, const QString& base = BaseDirectory());
// Makes the program read and write its data files in that folder instead of data/ of its base
// directory (the cache of the family server while connected); other base directories keep
// their data/.
void UseDataFolder(const QString& folder);
// A file of the program's own in sysdata/ of the base directory (help text, family pictures).
QString SysdataPath(const QString& fileName, const QString& base = BaseDirectory());
