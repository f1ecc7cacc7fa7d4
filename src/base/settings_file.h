#pragma once

#include <QString>
#include <QVariant>

#include "base/outcome.h"

// The base directory's settings.ini: read only when it is a small regular file (never through
// a link, never waiting on a FIFO or a device), and written beside itself and renamed into its
// place, so that whatever stood there is replaced, never written through.
QVariant ReadSetting(const QString& base, const QString& key);
// Sets the key; an invalid value removes it.
Outcome<> WriteSetting(const QString& base, const QString& key, const QVariant& value);
