#pragma once

#include <QString>

// What tells the cache's record files as the cache last wrote them from any later state, without
// reading their records: each file's stamp (which file, its size and change times) and the change
// counter SQLite keeps in its header. A file written, replaced or removed by another program
// gives another key.
QString CacheFilesKey(const QString& dataFolder);
