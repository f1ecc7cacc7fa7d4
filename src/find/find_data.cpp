#include "find/find_data.h"

#include <QHash>

#include <cmath>
#include <limits>

LedgerColumns::LedgerColumns(LedgerKind kind, RecordTable table) : kind_(kind), table_(std::move(table))
{
    const LedgerFileNames& names = FilesOf(kind);
    const qint64 count = table_.Count();
    const RecordImage* image = table_.Image();
    const Layout layout = image ? image->FileLayout() : Layout();
    const auto columnOf = [&](const QString& field, FieldType type) {
        const int column = table_.ColumnOf(field);
        return column >= 0 && layout[column].type == type ? column : -1;
    };
    // The image keeps its records in runs; finding wants each column end to end, which costs
    // one copy of its plain numbers per taken table.
    const auto joined = [&](auto runOf, int column, auto none) {
        std::vector<decltype(none)> all;
        all.reserve(size_t(count));
        for (int run = 0; column >= 0 && run < image->RunCount(); ++run) {
            const auto part = runOf(run, column);
            all.insert(all.end(), part.begin(), part.end());
        }
        all.resize(size_t(count), none);
        return all;
    };
    amounts_ = joined([&](int run, int column) { return image->Numbers(run, column); },
                      columnOf(names.amountField, FieldType::Number), std::numeric_limits<double>::quiet_NaN());
    dates_ = joined([&](int run, int column) { return image->Dates(run, column); },
                    columnOf(names.dateField, FieldType::Date), RecordImage::kNoDate);
    TakeTexts(columnOf(names.personField, FieldType::Text), persons_);
    TakeTexts(columnOf(names.categoryOfRecordField, FieldType::Text), categories_);
    noteColumn_ = table_.ColumnOf(names.noteField);
}

void LedgerColumns::TakeTexts(int column, TextColumn& into)
{
    const RecordImage* image = table_.Image();
    if (column >= 0 && image->Holds(column)) {
        into.own.reserve(size_t(table_.Count()));
        for (int run = 0; run < image->RunCount(); ++run) {
            const std::span<const quint32> part = image->TextIds(run, column);
            into.own.insert(into.own.end(), part.begin(), part.end());
        }
        into.ids = into.own;
        into.texts = image->Texts(column);
        return;
    }
    // Very many distinct texts: numbered here, once per table.
    QHash<QString, quint32> idOf;
    into.own.resize(size_t(table_.Count()), kNoText);
    table_.ScanColumn(column, [&](qint64 index, const FieldValue& value) {
        const QString* text = std::get_if<QString>(&value);
        if (!text)
            return;
        auto found = idOf.constFind(*text);
        if (found == idOf.cend()) {
            found = idOf.insert(*text, quint32(into.texts.size()));
            into.texts << *text;
        }
        into.own[size_t(index)] = *found;
    });
    into.ids = into.own;
}

QString LedgerColumns::Note(qint32 index) const
{
    if (notesLoaded_)
        return NoteView(index).toString();
    return AsText(table_.Value(index, noteColumn_));
}

QStringView LedgerColumns::NoteView(qint32 index) const
{
    const quint32 begin = noteStart_[size_t(index)];
    return QStringView(noteText_.data() + begin, qsizetype(noteStart_[size_t(index) + 1] - begin));
}

void LedgerColumns::LoadNotes() const
{
    if (notesLoaded_)
        return;
    const size_t count = size_t(Count());
    noteStart_.reserve(count + 1);
    // Records arrive in order; one the file no longer holds keeps an empty note.
    table_.ScanColumn(noteColumn_, [&](qint64 index, const FieldValue& value) {
        while (noteStart_.size() <= size_t(index))
            noteStart_.push_back(quint32(noteText_.size()));
        if (const QString* text = std::get_if<QString>(&value))
            noteText_.insert(noteText_.end(), text->utf16(), text->utf16() + text->size());
    });
    while (noteStart_.size() <= count)
        noteStart_.push_back(quint32(noteText_.size()));
    notesLoaded_ = true;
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
    for (const QString& text : RecordCategories())
        if (!text.isEmpty() && !choices.contains(text))
            choices << text;
    return choices;
}

FindData TakeFindData(RecordStore& store, const FindData* previous)
{
    FindData data;
    for (const LedgerKind kind : kLedgerKinds) {
        Outcome<RecordTable> snapshot = SnapshotOf(store, LedgerPath(kind));
        RecordTable table = snapshot ? snapshot.Take() : RecordTable();
        const auto& before = previous ? previous->ledgers[size_t(kind)] : nullptr;
        if (before && before->Table().SameRecords(table))
            data.ledgers[size_t(kind)] = before;
        else
            data.ledgers[size_t(kind)] = std::make_shared<LedgerColumns>(kind, std::move(table));
    }
    for (const LedgerKind kind : kLedgerKinds) {
        const Outcome<RecordTable> list = SnapshotOf(store, CategoryPath(kind));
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
