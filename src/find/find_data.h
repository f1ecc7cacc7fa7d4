#pragma once

#include "store/ledger_files.h"
#include "store/record_image.h"
#include "store/record_store.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One ledger's records for finding, from the columns the store's table holds in memory (their
// plain numbers joined end to end; texts are not copied). Persons and categories are numbers into a list of their
// texts; notes are read in one pass the first time a search, a sort or an export needs them.
class LedgerColumns final {
public:
    static constexpr quint32 kNoText = RecordImage::kNoTextId;

    LedgerColumns(LedgerKind kind, RecordTable table);

    LedgerKind Kind() const { return kind_; }
    const RecordTable& Table() const { return table_; }
    qint32 Count() const { return qint32(amounts_.size()); }

    double Amount(qint32 index) const { return amounts_[size_t(index)]; }   // NaN: no amount
    qint32 PackedDate(qint32 index) const { return dates_[size_t(index)]; } // yyyymmdd, 0: no date
    QDate Date(qint32 index) const { return RecordImage::UnpackDate(PackedDate(index)); }
    std::span<const double> Amounts() const { return amounts_; }
    std::span<const qint32> PackedDates() const { return dates_; }
    quint32 PersonId(qint32 index) const { return persons_.ids[size_t(index)]; }
    quint32 CategoryId(qint32 index) const { return categories_.ids[size_t(index)]; }
    const QStringList& PersonTexts() const { return persons_.texts; }
    const QStringList& CategoryTexts() const { return categories_.texts; }
    QString Person(qint32 index) const { return persons_.TextOf(PersonId(index)); }
    QString Category(qint32 index) const { return categories_.TextOf(CategoryId(index)); }

    // The note of one record; reads it from the table until the notes are loaded.
    QString Note(qint32 index) const;
    QStringView NoteView(qint32 index) const; // only after LoadNotes
    bool NotesLoaded() const { return notesLoaded_; }
    void LoadNotes() const;

private:
    struct TextColumn {
        std::span<const quint32> ids;
        QStringList texts;
        std::vector<quint32> own; // the numbers, end to end
        QString TextOf(quint32 id) const { return id == kNoText ? QString() : texts[qsizetype(id)]; }
    };
    void TakeTexts(int column, TextColumn& into);

    LedgerKind kind_;
    RecordTable table_;
    int noteColumn_ = -1;
    std::vector<double> amounts_;
    std::vector<qint32> dates_;
    TextColumn persons_;
    TextColumn categories_;
    // All notes end to end, and where each begins (one more entry than records).
    mutable std::vector<char16_t> noteText_;
    mutable std::vector<quint32> noteStart_;
    mutable bool notesLoaded_ = false;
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
// have not changed since. The store is left with the file and record it had open before.
FindData TakeFindData(RecordStore& store, const FindData* previous = nullptr);
