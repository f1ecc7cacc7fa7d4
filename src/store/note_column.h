#pragma once

#include <QtGlobal>

#include <algorithm>
#include <iterator>
#include <vector>

// Row ids in ascending order, kept as runs of consecutive ids (a file's ids mostly are): a few
// bytes for a million records rather than eight each.
class RowIdRuns final {
public:
    struct Run {
        qint64 firstId = 0;
        size_t firstIndex = 0;
    };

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
    const std::vector<Run>& Runs() const { return runs_; }

private:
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
