#pragma once

#include "store/note_column.h"

#include <QString>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <vector>

// Gives the notes read beforehand if they are still the file's; null when they are not.
using NotesSource = std::function<std::shared_ptr<const NoteColumn>()>;

// The ledgers' notes, read on threads of their own once the program is up, so that the find
// window's first search, sort or export does not read them while the user waits: from the
// notes' companion while it holds for the file, else from the file, which then replaces the
// companion. A read serves only while its file is in the state it was read in: the same file,
// size and times, and the same change counter in SQLite's header (which every commit raises),
// whoever wrote it; a file in WAL mode, whose commits change neither, is never served.
class KeptNotes final {
public:
    KeptNotes() = default;
    ~KeptNotes(); // waits for the reads still running
    KeptNotes(const KeptNotes&) = delete;
    KeptNotes& operator=(const KeptNotes&) = delete;

    // Reads the notes of the record file at path on a thread of its own (again, if read before),
    // once every read in after has ended: the records a page waits for are read first.
    void ReadInBackground(const QString& path, const QString& noteField,
                          const std::vector<std::shared_future<void>>& after = {});
    // What the read of the file at path gives when asked: waits for it to end, then the notes
    // if the file is still as it was read. A source giving null when no read was started.
    NotesSource SourceOf(const QString& path) const;

    struct Read;

private:
    std::map<QString, std::shared_future<std::shared_ptr<const Read>>> reads_;
};
