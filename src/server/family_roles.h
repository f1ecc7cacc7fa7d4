#pragma once

#include <QString>

#include <optional>

#include "base/outcome.h"

// The family's three roles on the server, named after its database: the owner of our schema
// (no login; the administrator holds it), the group of members who read and change the rows,
// and the group of members who may only read them. Each carries a comment naming its database,
// so that init never takes over a role it did not make for this database.
struct FamilyRoles {
    QString owner;   // <database>_owner
    QString members; // <database>_members
    QString readers; // <database>_readers
};
FamilyRoles RolesOf(const QString& database);

// Builds or upgrades our schema in the database of the URI, makes the roles and gives the
// members the right to read and change rows of our tables (the readers to read them), and
// nothing more: no DDL, no TRUNCATE, no temporary tables, no notices or versions of their own,
// and no connection to this database for anyone else. Needs the server's administrator. One
// transaction. Gives the message for the user.
Outcome<QString> InitFamilyServer(const QString& uri);

enum class MemberRights { ReadAndChange, ReadOnly };

// Makes a login role for one family member in the members' or the readers' group; with a
// password, the server keeps only its SCRAM verifier, made here. Without one, the role logs in
// as the server's pg_hba.conf allows (local peer or certificate logins).
Outcome<QString> AddFamilyMember(const QString& uri, const QString& name, const std::optional<QString>& password,
                                 MemberRights rights = MemberRights::ReadAndChange);
