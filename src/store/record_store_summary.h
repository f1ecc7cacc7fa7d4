#pragma once

// Inside the store only: making a ledger's companion from a file read whole.

#include "store/ledger_files.h"

#include <optional>

struct OpenFile;

// The kind of the ledger file at path, as ledger_files.h names them; none for another file.
std::optional<LedgerKind> LedgerKindOfPath(const QString& path);

// Writes the companion of the ledger at path from the file's image, unless the companion holds
// for the file already or the image is no longer the file's; safe on the thread that owns file.
void KeepSummaryOf(const QString& path, OpenFile& file, LedgerKind kind);
