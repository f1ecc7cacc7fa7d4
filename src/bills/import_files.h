#pragma once

#include <QString>

#include "store/field_value.h"

// The two record files of the bill import in data/, beside the ledgers: the rules (the user's
// remembered categories and persons) and the log of every imported transaction.
QString ImportRulesPath();
QString ImportLogPath();
Layout ImportRulesLayout();
Layout ImportLogLayout();

// Base directories laid out before the import existed lack these two files: they are created,
// empty, when missing. True when the file is there afterwards.
bool EnsureImportFile(const QString& path, const Layout& layout);
