#pragma once

#include <QString>

#include "base/outcome.h"

// The family server's state for a person: schema version, records per table, the last change
// (who, when, what), the last deletions that can still be taken back, and the members of the
// family's groups. Gives the text to show.
Outcome<QString> ServerStatus(const QString& uri);
