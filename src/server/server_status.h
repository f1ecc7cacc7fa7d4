#pragma once

#include <QString>

#include "server/server_connect.h"

// The family server's state for a person: schema version, records per table, the last change
// (who, when, what) and the members of the family's group.
ServerOutcome ServerStatus(const QString& uri);
