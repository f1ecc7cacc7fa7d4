/*
 * Turns a store snapshot into data that searches, sorts and exports can read by record index.
 * TakeFindData takes a table per ledger, keeps the earlier LedgerColumns where the records are the
 * same and builds a new one otherwise. The constructor points each run at the image's arrays and
 * builds the block table through which RunOf finds a record's run. Notes come later: LoadNotes
 * fills them on first need, and NoteView depends on it having run.
 */
#include "find/find_data.h"

#include <QHash>

#include <cmath>
#include <limits>

LedgerColumns::LedgerColumns(LedgerKind kind, RecordTable table, NotesSource keptNotes)
    : kind_(kind), table_(std::move(table)), count_(qint32(table_.Count())), keptNotes_(std::move(keptNotes))
{
    const LedgerFileNames& names = FilesOf(kind);
    const RecordImage* image = table_.Image();
    const Layout layout = image ? image->FileLayout() : Layout();
    // A field counts only when its type matches too; otherwise -1 leaves the run pointers null and
    // readers get the "no value" default.
    const auto columnOf = [&](const QString& field, FieldType type) {
        const int column = table_.ColumnOf(field);
        return column >= 0 && layout[column].type == type ? column : -1;
    };
    const int amounts = columnOf(names.amountField, FieldType::Number);
    const int dates = columnOf(names.dateField, FieldType::Date);
    const int persons = columnOf(names.personField, FieldType::Text);
    const int categories = columnOf(names.categoryOfRecordField, FieldType::Text);
    // False for a missing column as well as for one numbered in TakeTexts. Either way the run
    // pointers stay null, and PersonId and CategoryId fall back to OwnId.
    const bool personsHeld = TakeTexts(persons, persons_);
    const bool categoriesHeld = TakeTexts(categories, categories_);
    noteColumn_ = table_.ColumnOf(names.noteField);
    for (int r = 0; image && r < image->RunCount(); ++r) {
        Run run;
        run.start = qint32(image->RunStart(r));
        // A run ends where the next starts, the last one at count_: starts 0 and 1000 with 1500
        // records give sizes 1000 and 500.
        run.size = qint32(r + 1 < image->RunCount() ? image->RunStart(r + 1) : count_) - run.start;
        if (run.size == 0)
            continue;
        if (amounts >= 0)
            run.amounts = image->Numbers(r, amounts).data();
        if (dates >= 0)
            run.dates = image->Dates(r, dates).data();
        if (personsHeld)
            run.persons = image->TextIds(r, persons).data();
        if (categoriesHeld)
            run.categories = image->TextIds(r, categories).data();
        runs_.push_back(run);
    }
    // Past the last record: an empty run, so that finding a run always stops.
    runs_.push_back(Run{count_, std::numeric_limits<qint32>::max() - count_});
    // One entry per 256 records, plus one so that an empty ledger has an entry too: 600 records
    // give blocks starting at 0, 256 and 512.
    runOfBlock_.resize((size_t(count_) >> kBlockBits) + 1);
    size_t run = 0;
    for (size_t block = 0; block < runOfBlock_.size(); ++block) {
        const qint64 first = qint64(block) << kBlockBits;
        // Block starts ascend, so run carries over from block to block. The entry is the run
        // holding the block's first record; RunOf steps forward from there.
        while (runs_[run].start + qint64(runs_[run].size) <= first)
            ++run;
        runOfBlock_[block] = quint32(run);
    }
}

bool LedgerColumns::TakeTexts(int column, TextColumn& into)
{
    const RecordImage* image = table_.Image();
    if (column < 0 || !image)
        return false;
    if (image->Holds(column)) {
        into.texts = image->Texts(column);
        return true;
    }
    // Very many distinct texts: numbered here, once per table.
    QHash<QString, quint32> idOf;
    // Records that the scan skips, or whose value is not text, keep kNoText.
    into.own.resize(size_t(table_.Count()), kNoText);
    table_.ScanColumn(column, [&](qint64 index, const FieldValue& value) {
        const QString* text = std::get_if<QString>(&value);
        if (!text)
            return;
        auto found = idOf.constFind(*text);
        if (found == idOf.cend()) {
            // The id is the list's size before the append, so it is also the text's position: A,
            // B, A become 0, 1, 0.
            found = idOf.insert(*text, quint32(into.texts.size()));
            into.texts << *text;
        }
        into.own[size_t(index)] = *found;
    });
    return false;
}

QString LedgerColumns::Note(qint32 index) const
{
    if (notes_)
        return NoteView(index).toString();
    return AsText(table_.Value(index, noteColumn_));
}

QStringView LedgerColumns::NoteView(qint32 index) const
{
    // Starts 0, 2, 2, 3 make record 1 empty and record 2 the single unit at 2.
    const quint32 begin = notes_->starts[size_t(index)];
    return QStringView(notes_->text.data() + begin, qsizetype(notes_->starts[size_t(index) + 1] - begin));
}

bool LedgerColumns::NotesFitRecords(const NoteColumn& notes) const
{
    const RecordImage* image = table_.Image();
    if (!image || notes.rowIds.size() != size_t(count_))
        return false;
    // The image's row ids ascend: where a run's first and last ids stand at its ends, every id
    // between stands at its place too.
    const std::vector<RowIdRuns::Run>& runs = notes.rowIds.Runs();
    for (size_t r = 0; r < runs.size(); ++r) {
        const size_t end = r + 1 < runs.size() ? runs[r + 1].firstIndex : notes.rowIds.size();
        const qint64 last = qint64(end - runs[r].firstIndex) - 1;
        if (image->RowId(qint64(runs[r].firstIndex)) != runs[r].firstId ||
            image->RowId(qint64(end) - 1) != runs[r].firstId + last)
            return false;
    }
    return true;
}

// Sets the mutable notes_ without a lock, so FindRows and RanksOf call it for both ledgers before
// they start a second thread.
void LedgerColumns::LoadNotes() const
{
    if (notes_)
        return;
    if (std::shared_ptr<const NoteColumn> kept = keptNotes_ ? keptNotes_() : nullptr;
        kept && noteColumn_ >= 0 && NotesFitRecords(*kept)) {
        notes_ = std::move(kept);
        return;
    }
    auto notes = std::make_shared<NoteColumn>();
    const size_t count = size_t(Count());
    notes->starts.reserve(count + 1);
    // Records arrive in order; one the file no longer holds keeps an empty note.
    table_.ScanColumn(noteColumn_, [&](qint64 index, const FieldValue& value) {
        // Must come before the text is added, so that the start is the note's own. With "ab" in
        // record 0, record 1 skipped and "c" in record 2, the starts become 0, 2, 2, and the loop
        // after the scan adds the closing 3.
        while (notes->starts.size() <= size_t(index))
            notes->starts.push_back(quint32(notes->text.size()));
        if (const QString* text = std::get_if<QString>(&value))
            notes->text.insert(notes->text.end(), text->utf16(), text->utf16() + text->size());
    });
    while (notes->starts.size() <= count)
        notes->starts.push_back(quint32(notes->text.size()));
    notes_ = std::move(notes);
}

QStringList FindData::RecordCategories() const
{
    QStringList all;
    for (const auto& ledger : ledgers)
        for (const QString& text : ledger->CategoryTexts())
            if (!all.contains(text))
                all << text;
    return all;
}

QStringList FindData::CategoryChoices() const
{
    QStringList choices = listedCategories;
    // An empty category can occur in records but is not offered as a choice.
    for (const QString& text : RecordCategories())
        if (!text.isEmpty() && !choices.contains(text))
            choices << text;
    return choices;
}

FindData TakeFindData(RecordStore& store, const FindData* previous, const KeptNotes* notes)
{
    FindData data;
    for (const LedgerKind kind : kLedgerKinds) {
        Outcome<RecordTable> snapshot = SnapshotOf(store, LedgerPath(kind));
        // A failed snapshot gives an empty table, so the ledger pointer is still set and Ledger()
        // can dereference it.
        RecordTable table = snapshot ? snapshot.Take() : RecordTable();
        const auto& before = previous ? previous->ledgers[size_t(kind)] : nullptr;
        // Sharing the old object keeps its loaded notes, and SortRanks::FitFor, which compares
        // these pointers, can still accept ranks made earlier.
        if (before && before->Table().SameRecords(table))
            data.ledgers[size_t(kind)] = before;
        else
            data.ledgers[size_t(kind)] = std::make_shared<LedgerColumns>(
                kind, std::move(table), notes ? notes->SourceOf(LedgerPath(kind)) : nullptr);
    }
    for (const LedgerKind kind : kLedgerKinds) {
        const Outcome<RecordTable> list = SnapshotOf(store, CategoryPath(kind));
        // A category list that cannot be read adds no entries; the ledgers taken above stay.
        if (!list)
            continue;
        list->Scan([&](const RecordView& record) {
            const QString text = record.Text(FilesOf(kind).categoryField);
            if (!text.isEmpty() && !data.listedCategories.contains(text))
                data.listedCategories << text;
        });
    }
    return data;
}
