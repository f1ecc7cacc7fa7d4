#pragma once

#include <QString>

#include "base/base_paths.h"

// What a file dialog is for; each remembers its own last folder.
enum class FolderPurpose { Import, Export, Backup };

// The folder a file dialog for that purpose opens in: the one last chosen for it, kept in the
// base directory's settings.ini, while it still exists; else the user's download folder for
// bills to import and the home folder otherwise.
QString DialogFolder(FolderPurpose purpose, const QString& base = BaseDirectory());
// Remembers where the user chose: a file's folder, or the chosen folder itself. Nothing for an
// empty path (a cancelled dialog).
void RememberDialogFolder(FolderPurpose purpose, const QString& chosen, const QString& base = BaseDirectory());
