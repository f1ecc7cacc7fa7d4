#pragma once

#include <QString>
#include <QStringList>

#include "base/outcome.h"

// A restore replaces several data files, one rename at a time. Before the first rename it
// writes a journal in data/ naming every file it is about to put in place (each prepared as a
// hidden copy ".NAME.restoring" beside it, complete and on the disk); it removes the journal
// after the last. A restore cut short (the program killed, the power lost) leaves the journal,
// and the next start of any of the programs finishes it before anything reads the files, so
// the data files are either all from before the restore or all from the backup.

// The hidden copy that a restore renames into the place of the data file `name`.
QString RestoringCopyOf(const QString& base, const QString& name);

// Writes the journal for the files named; false when it is not on the disk.
bool WriteRestoreJournal(const QString& base, const QStringList& names);
// Removes the journal once every file is in place.
bool RemoveRestoreJournal(const QString& base);
// Whether a data-folder entry is the journal.
bool IsRestoreJournalName(const QString& fileName);

// Finishes a restore that was cut short, if the base directory holds the journal of one: checks
// the remaining copies as a restore checks them, puts them in place and removes the journal.
// Waits while a restore is under way in another program. Copies left by a restore cut short
// before its journal are removed. A failure, with the reason and every file left where it is, when the journal is there
// and cannot be finished safely: it does not read as this version's (it is read without following a link or waiting,
// and only up to a journal's size), a copy fails its checks, or the lock is no file (the programs then refuse to read
// the files).
Outcome<> FinishInterruptedRestore(const QString& base);

// A lock of a base directory's restores, held by a program while it has prepared copies (so no
// other program takes them for leftovers) and while it puts them in place or finishes a restore
// cut short. A lock left by a program that was killed is taken over.
class RestoreLock final {
public:
    enum class Purpose { Preparing, Renaming };
    RestoreLock(const QString& base, Purpose purpose, int waitMs);
    ~RestoreLock();
    RestoreLock(const RestoreLock&) = delete;
    RestoreLock& operator=(const RestoreLock&) = delete;
    bool Locked() const;

private:
    struct Held;
    Held* held_;
};
