#pragma once

#include "find/kept_notes.h"
#include "store/ledger_files.h"
#include "store/record_image.h"
#include "store/record_store.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

// One ledger's records for finding: views over the runs of the store's in-memory image (no
// copy of its columns). Persons and categories are numbers into a list of their texts; notes
// are taken from a read made beforehand (KeptNotes) when it still holds, else read in one pass,
// the first time a search, a sort or an export needs them.
class LedgerColumns final {
public:
    static constexpr quint32 kNoText = RecordImage::kNoTextId;

    LedgerColumns(LedgerKind kind, RecordTable table, NotesSource keptNotes = nullptr);

    LedgerKind Kind() const { return kind_; }
    const RecordTable& Table() const { return table_; }
    qint32 Count() const { return count_; }

    // One run of records as plain arrays, each null for a column the ledger lacks.
    struct Run {
        qint32 start = 0; // the index of its first record
        qint32 size = 0;
        const double* amounts = nullptr; // NaN: no amount
        const qint32* dates = nullptr;   // yyyymmdd, 0: no date
        const quint32* persons = nullptr;
        const quint32* categories = nullptr;
    };
    const std::vector<Run>& Runs() const { return runs_; }

    double Amount(qint32 index) const
    {
        const Run& run = RunOf(index);
        return run.amounts ? run.amounts[index - run.start] : std::numeric_limits<double>::quiet_NaN();
    }
    qint32 PackedDate(qint32 index) const // yyyymmdd, 0: no date
    {
        const Run& run = RunOf(index);
        return run.dates ? run.dates[index - run.start] : RecordImage::kNoDate;
    }
    QDate Date(qint32 index) const { return RecordImage::UnpackDate(PackedDate(index)); }
    quint32 PersonId(qint32 index) const
    {
        const Run& run = RunOf(index);
        return run.persons ? run.persons[index - run.start] : persons_.OwnId(index);
    }
    quint32 CategoryId(qint32 index) const
    {
        const Run& run = RunOf(index);
        return run.categories ? run.categories[index - run.start] : categories_.OwnId(index);
    }
    // Calls visit(run, offset) for each index, which must ascend: the record at run.start + offset.
    template <typename Visit> void ForEachAscending(std::span<const qint32> indexes, Visit visit) const
    {
        size_t run = 0;
        for (const qint32 index : indexes) {
            while (runs_[run].start + runs_[run].size <= index)
                ++run;
            visit(runs_[run], index - runs_[run].start);
        }
    }
    const QStringList& PersonTexts() const { return persons_.texts; }
    const QStringList& CategoryTexts() const { return categories_.texts; }
    QString Person(qint32 index) const { return persons_.TextOf(PersonId(index)); }
    QString Category(qint32 index) const { return categories_.TextOf(CategoryId(index)); }

    // The note of one record; reads it from the table until the notes are loaded.
    QString Note(qint32 index) const;
    QStringView NoteView(qint32 index) const; // only after LoadNotes
    // Only after LoadNotes: every note end to end, and where each begins (Count() + 1 entries).
    std::span<const char16_t> NoteText() const { return notes_->text; }
    std::span<const quint32> NoteStarts() const { return notes_->starts; }
    bool NotesLoaded() const { return bool(notes_); }
    void LoadNotes() const;

private:
    static constexpr int kBlockBits = 8; // runOfBlock_: the run of every 256th record

    struct TextColumn {
        QStringList texts;
        std::vector<quint32> own; // numbered here when the image does not hold the column
        quint32 OwnId(qint32 index) const { return own.empty() ? kNoText : own[size_t(index)]; }
        QString TextOf(quint32 id) const { return id == kNoText ? QString() : texts[qsizetype(id)]; }
    };
    const Run& RunOf(qint32 index) const
    {
        size_t run = runOfBlock_[size_t(index) >> kBlockBits];
        while (runs_[run].start + runs_[run].size <= index)
            ++run;
        return runs_[run];
    }
    // Whether the image holds the text column; if not, its texts are numbered into `into`.
    bool TakeTexts(int column, TextColumn& into);
    // Whether the notes read beforehand are those of exactly this table's records.
    bool NotesFitRecords(const NoteColumn& notes) const;

    LedgerKind kind_;
    RecordTable table_;
    qint32 count_ = 0;
    int noteColumn_ = -1;
    std::vector<Run> runs_;
    std::vector<quint32> runOfBlock_;
    TextColumn persons_;
    TextColumn categories_;
    NotesSource keptNotes_;
    // All notes end to end, and where each begins (one more entry than records); null until loaded.
    mutable std::shared_ptr<const NoteColumn> notes_;
};

// Both ledgers as they stood when taken from the store.
struct FindData {
    std::array<std::shared_ptr<const LedgerColumns>, 2> ledgers;
    QStringList listedCategories; // the entries of both category lists, each once

    const LedgerColumns& Ledger(LedgerKind kind) const { return *ledgers[size_t(kind)]; }
    // Every category text that occurs in a record of either ledger, each once.
    QStringList RecordCategories() const;
    // What a category filter can offer: the listed categories, then those only records still name.
    QStringList CategoryChoices() const;
};

// Takes both ledgers' tables and both category lists from the store, reusing `previous` for a ledger whose records
// have not changed since, and the notes read beforehand when given. The store is left with the file and record it had
// open before.
FindData TakeFindData(RecordStore& store, const FindData* previous = nullptr, const KeptNotes* notes = nullptr);
