#include "find/find_data.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace {

// Interns the texts of one column: the table hands out shared copies of each distinct text,
// so their data pointer finds the number without hashing the characters.
class TextInterner {
public:
    explicit TextInterner(QStringList& texts) : texts_(texts) {}
    quint16 IdOf(const FieldValue& value)
    {
        const QString* text = std::get_if<QString>(&value);
        if (!text)
            return LedgerColumns::kNoText;
        if (const auto known = byData_.constFind(text->constData()); known != byData_.cend())
            return *known;
        auto found = byText_.constFind(*text);
        if (found == byText_.cend()) {
            if (texts_.size() >= LedgerColumns::kNoText)
                return LedgerColumns::kNoText;
            found = byText_.insert(*text, quint16(texts_.size()));
            texts_ << *text;
        }
        if (byData_.size() < 65536)
            byData_.insert(text->constData(), *found);
        return *found;
    }

private:
    QStringList& texts_;
    QHash<const QChar*, quint16> byData_;
    QHash<QString, quint16> byText_;
};

qint32 Pack(const QDate& date) { return date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : 0; }

} // namespace

LedgerColumns::LedgerColumns(LedgerKind kind, RecordTable table) : kind_(kind), table_(std::move(table))
{
    const KindNames& names = NamesOf(kind);
    const qint64 count = table_.Count();
    const int amountColumn = table_.ColumnOf(names.amountField);
    const int dateColumn = table_.ColumnOf(names.dateField);
    const int personColumn = table_.ColumnOf(names.personField);
    const int categoryColumn = table_.ColumnOf(names.categoryOfRecordField);
    noteColumn_ = table_.ColumnOf(names.noteField);
    amounts_.resize(size_t(count));
    dates_.resize(size_t(count));
    persons_.resize(size_t(count));
    categories_.resize(size_t(count));
    TextInterner persons(personTexts_);
    TextInterner categories(categoryTexts_);
    for (qint64 i = 0; i < count; ++i) {
        const FieldValue amount = table_.Value(i, amountColumn);
        amounts_[size_t(i)] =
            std::holds_alternative<double>(amount) ? std::get<double>(amount) : std::numeric_limits<double>::quiet_NaN();
        dates_[size_t(i)] = Pack(AsDate(table_.Value(i, dateColumn)));
        persons_[size_t(i)] = persons.IdOf(table_.Value(i, personColumn));
        categories_[size_t(i)] = categories.IdOf(table_.Value(i, categoryColumn));
    }
}

QDate LedgerColumns::Date(qint32 index) const
{
    const qint32 packed = PackedDate(index);
    return packed == 0 ? QDate() : QDate(packed / 10000, packed / 100 % 100, packed % 100);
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
    std::vector<QString> notes(count);
    size_t total = 0;
    table_.ScanColumn(noteColumn_, [&](qint64 index, const FieldValue& value) {
        if (const QString* text = std::get_if<QString>(&value)) {
            notes[size_t(index)] = *text;
            total += size_t(text->size());
        }
    });
    noteText_.reserve(total);
    noteStart_.reserve(count + 1);
    for (const QString& note : notes) {
        noteStart_.push_back(quint32(noteText_.size()));
        noteText_.insert(noteText_.end(), note.utf16(), note.utf16() + note.size());
    }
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
    const QString openPath = store.OpenPath();
    const qint64 recordNumber = store.RecordNumber();
    FindData data;
    for (const LedgerKind kind : kLedgerKinds) {
        OpenAlone(store, LedgerPath(kind));
        RecordTable table = store.Table();
        const auto& before = previous ? previous->ledgers[size_t(kind)] : nullptr;
        if (before && before->Table().SameRecords(table))
            data.ledgers[size_t(kind)] = before;
        else
            data.ledgers[size_t(kind)] = std::make_shared<LedgerColumns>(kind, std::move(table));
    }
    for (const LedgerKind kind : kLedgerKinds) {
        if (!OpenAlone(store, CategoryPath(kind)))
            continue;
        store.Scan([&](const RecordView& record) {
            const QString text = record.Text(NamesOf(kind).categoryField);
            if (!text.isEmpty() && !data.listedCategories.contains(text))
                data.listedCategories << text;
        });
    }
    store.CloseAll();
    if (!openPath.isEmpty() && store.Open(openPath))
        store.GoTo(recordNumber);
    return data;
}
