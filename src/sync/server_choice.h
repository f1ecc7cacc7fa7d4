#pragma once

#include <QString>

#include "base/outcome.h"

// The family server a base directory connects to, kept in its settings.ini without any
// password: the connection string as libpq reads it, with the password taken out.
Outcome<QString> WithoutPassword(const QString& uri);
Outcome<> RememberServer(const QString& base, const QString& uri);
Outcome<> ForgetServer(const QString& base);
// The remembered connection string; empty when the base directory connects to none.
QString RememberedServer(const QString& base);

// Writes the password for the server's host, port, database and user into libpq's password
// file ($PGPASSFILE, else ~/.pgpass) with mode 0600, replacing that entry if it was there and
// keeping every other line. The file is written beside its place and renamed into it.
Outcome<> RememberPassword(const QString& uri, const QString& password);
