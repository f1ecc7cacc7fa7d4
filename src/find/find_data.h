#pragma once

#include "store/ledger_files.h"
#include "store/record_store.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One ledger's records as compact columns for finding, taken of one RecordTable. Texts with
// few distinct values (persons, categories) are held once each and referred to by number;
// notes are read in one pass the first time a search or an export needs them.
class LedgerColumns final {
public:
    static constexpr quint16 kNoText = 0xFFFF;

    LedgerColumns(LedgerKind kind, RecordTable table);

    LedgerKind Kind() const { return kind_; }
    const RecordTable& Table() const { return table_; }
    qint32 Count() const { return qint32(amounts_.size()); }

    double Amount(qint32 index) const { return amounts_[size_t(index)]; } // NaN: no amount
    qint32 PackedDate(qint32 index) const { return dates_[size_t(index)]; } // yyyymmdd, 0: no date
    QDate Date(qint32 index) const;
    quint16 PersonId(qint32 index) const { return persons_[size_t(index)]; }
    quint16 CategoryId(qint32 index) const { return categories_[size_t(index)]; }
    const QStringList& PersonTexts() const { return personTexts_; }
    const QStringList& CategoryTexts() const { return categoryTexts_; }
    QString Person(qint32 index) const { return TextOf(personTexts_, PersonId(index)); }
    QString Category(qint32 index) const { return TextOf(categoryTexts_, CategoryId(index)); }

    // The note of one record; reads it from the table until the notes are loaded.
    QString Note(qint32 index) const;
    QStringView NoteView(qint32 index) const; // only after LoadNotes
    bool NotesLoaded() const { return notesLoaded_; }
    void LoadNotes() const;

private:
    static QString TextOf(const QStringList& texts, quint16 id) { return id == kNoText ? QString() : texts[id]; }

    LedgerKind kind_;
    RecordTable table_;
    int noteColumn_ = -1;
    std::vector<double> amounts_;
    std::vector<qint32> dates_;
    std::vector<quint16> persons_;
    std::vector<quint16> categories_;
    QStringList personTexts_;
    QStringList categoryTexts_;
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
