#pragma once

#include <QString>

#include "base/outcome.h"

// A member's password from the first line of a file of the person's own: refused when the file
// is not a regular file, is larger than kMaxPasswordFileBytes, or may be read by the group or
// others (the password would be theirs too). Opened without blocking, so a FIFO refuses at once.
inline constexpr qint64 kMaxPasswordFileBytes = 1024;
Outcome<QString> ReadPasswordFile(const QString& path);
