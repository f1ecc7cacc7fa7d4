#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

// Row ids in ascending order, kept as runs of consecutive ids (a file's ids mostly are): a few
// bytes for a million records rather than eight each.
class RowIdRuns final {
public:
    void push_back(qint64 id)
    {
        if (runs_.empty() || runs_.back().firstId + qint64(size_ - runs_.back().firstIndex) != id)
            runs_.push_back({id, size_});
        ++size_;
    }
    size_t size() const { return size_; }
    qint64 operator[](size_t index) const
    {
        const auto run = std::prev(std::upper_bound(runs_.cbegin(), runs_.cend(), index,
                                                    [](size_t i, const Run& r) { return i < r.firstIndex; }));
        return run->firstId + qint64(index - run->firstIndex);
    }
    // Whether visit(index, id) holds for every id, in order.
    template <typename Visit> bool AllOf(Visit visit) const
    {
        for (size_t r = 0; r < runs_.size(); ++r) {
            const size_t end = r + 1 < runs_.size() ? runs_[r + 1].firstIndex : size_;
            for (size_t i = runs_[r].firstIndex; i < end; ++i)
                if (!visit(i, runs_[r].firstId + qint64(i - runs_[r].firstIndex)))
                    return false;
        }
        return true;
    }

private:
    struct Run {
        qint64 firstId = 0;
        size_t firstIndex = 0;
    };
    std::vector<Run> runs_;
    size_t size_ = 0;
};

// One ledger's notes end to end in record order: the form a text search, a note sort and an
// export read.
struct NoteColumn {
    RowIdRuns rowIds;            // the record of each note; empty when read from a table
    std::vector<char16_t> text;  // every note end to end
    std::vector<quint32> starts; // where each note begins; one more entry than notes
};

// Gives the notes read beforehand if they are still the file's; null when they are not.
using NotesSource = std::function<std::shared_ptr<const NoteColumn>()>;

// The ledgers' notes, read on threads of their own once the program is up, so that the find
// window's first search, sort or export does not read them while the user waits. A read serves
// only while its file is in the state it was read in: the same file, size and times, and the
// same change counter in SQLite's header (which every commit raises), whoever wrote it.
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
