#pragma once

#include "base/outcome.h"
#include "store/note_column.h"
#include "store/summary_companion.h"

#include <QString>

#include <memory>

// A ledger's notes kept in a companion file of its own (data/.sums/<ledger file>.notes), in
// the form the find window searches, so that the first search after start-up costs reading
// one file rather than stepping through every record. Keyed as the summaries are: it holds for
// the ledger file only while the file's identity and SQLite's change counter are the key's.

struct KeptNoteColumn {
    SummaryKey key;
    std::shared_ptr<const NoteColumn> notes;
};

QString NotesCompanionPath(const QString& ledgerPath);

// The notes a companion holds and the key they were read under; a reason when it is missing,
// damaged (its check does not match) or not in our form (sizes, row ids or note starts that
// no read of a ledger gives).
Outcome<KeptNoteColumn> ReadNotesCompanion(const QString& ledgerPath);

// Replaces the companion whole with notes read while the ledger file had this key.
Outcome<> WriteNotesCompanion(const QString& ledgerPath, const KeptNoteColumn& kept);
