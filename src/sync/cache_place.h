#pragma once

#include <QString>

#include "base/outcome.h"

// Where the cache of one server and database lives: a folder of its own under
// $XDG_CACHE_HOME/qinghe/, named from the host, port and database of the connection string
// (the user, password and other settings do not change what is cached). The name is made of
// letters, digits, dots and dashes only, and a hash, so no connection string leads elsewhere.
Outcome<QString> CacheFolderOf(const QString& uri);

// The record files of the cache, laid out as data/ of a base directory.
QString CacheDataFolder(const QString& cacheFolder);
// The sidecar beside them: each row's version and the last change-log number seen.
QString CacheStatePath(const QString& cacheFolder);
