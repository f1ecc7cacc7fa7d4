#pragma once

#include <QString>

#include <optional>

#include "server/server_connect.h"

// The family's two roles on the server, named after its database: the owner of our schema
// (no login; the administrator holds it) and the group every member's login role is in.
struct FamilyRoles {
    QString owner;   // <database>_owner
    QString members; // <database>_members
};
FamilyRoles RolesOf(const QString& database);

// Builds or upgrades our schema in the database of the URI, makes the two roles and gives the
// members the right to read and change rows of our tables, and nothing more: no DDL, no
// TRUNCATE, no temporary tables, and no connection to this database for anyone else. Needs a
// role that may create roles (the server's administrator). One transaction.
ServerOutcome InitFamilyServer(const QString& uri);

// Makes a login role for one family member in the members group; with a password, the server
// keeps only its SCRAM verifier, made here. Without one, the role logs in as the server's
// pg_hba.conf allows (local peer or certificate logins).
ServerOutcome AddFamilyMember(const QString& uri, const QString& name, const std::optional<QString>& password);
