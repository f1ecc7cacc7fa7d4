#pragma once

#include "base/packed_date.h"
#include "store/field_value.h"
#include "store/record_condition.h"

#include <QHash>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// The fields of every record of one file, held column by column in memory so that sums,
// searches and lists cost a pass over plain arrays. Text columns keep each distinct text once;
// a text column with very many distinct texts (such as notes) is not held at all and is read
// from the file when a value is needed.
//
// The records are held in runs (chunks) of a few thousand shared between copies of the image:
// a copy costs a pointer per run, and a change copies only the runs it touches, so that a list
// can keep the image it was given while the store changes its own.
class RecordImage final {
public:
    static constexpr qsizetype kMaxDistinctTexts = 4096;
    static constexpr qint32 kNoDate = kNoPackedDate;
    static constexpr size_t kChunkRows = 4096;

    explicit RecordImage(const Layout& layout = {});

    const Layout& FileLayout() const { return layout_; }
    int ColumnOf(const QString& field) const { return columnOf_.value(field, -1); }
    qint64 Count() const { return count_; }
    qint64 RowId(qint64 index) const;
    // The index of the record with this row id, -1 if none; where such a row would go.
    qint64 IndexOf(qint64 rowId) const;
    qint64 LowerBound(qint64 rowId) const;
    bool Holds(int column) const { return columns_[size_t(column)].held; }
    static constexpr quint32 kNoTextId = 0xFFFFFFFFu;
    // The texts of a held text column; the runs' text numbers (below) index into it.
    const QStringList& Texts(int column) const { return columns_[size_t(column)].texts; }

    // The value at the record index (from 0), for a column this image holds.
    FieldValue Value(qint64 index, int column) const;

    // For passes over many records: the runs in record order, each with plain arrays of the
    // number column (NaN for no value) or the date column (yyyymmdd, kNoDate for no value);
    // an empty span for a column of another type.
    int RunCount() const { return int(chunks_.size()); }
    qint64 RunStart(int run) const { return starts_[size_t(run)]; }
    std::span<const double> Numbers(int run, int column) const;
    std::span<const qint32> Dates(int run, int column) const;
    // Text numbers into Texts(column), kNoTextId for no value; empty for a text column not held.
    std::span<const quint32> TextIds(int run, int column) const;

    // For reading a whole file: one field of a record as read, without a FieldValue per field.
    union LoadedValue {
        double number;  // NaN for no value
        qint32 date;    // yyyymmdd, kNoDate for no value
        quint32 textId; // from TextIdOf, kNoTextId for no value
    };
    // The text number of a text in a held text column, keeping the text if it is new; kNoTextId,
    // the column no longer held, when it would be one distinct text too many.
    quint32 TextIdOf(int column, const QString& text);
    // Adds a record after the last one (its row id above every other), one value per field.
    void Append(qint64 rowId, std::span<const LoadedValue> values);
    // index: where the row goes (rows stay in row-id order); values: one per field, in order.
    void Insert(qint64 index, qint64 rowId, const FieldValues& values);
    void Replace(qint64 index, const FieldValues& values);
    // Removes the rows at the given indexes (ascending, no repeats); the others keep their order.
    void Erase(const std::vector<qint64>& indexes);

    // For each record in order from `from`, whether the condition holds; -1 from Find when none.
    // Conditions on a column this image does not hold must be evaluated by the caller.
    bool CanEvaluate(const RecordCondition& condition) const;
    qint64 Find(const RecordCondition& condition, qint64 from) const;
    double Sum(int numberColumn, const RecordCondition& condition) const;
    // The records that meet the condition, in order, a batch at a time: their indexes and
    // numbers (0 without a value).
    using NumbersVisit = std::function<void(std::span<const qint64>, std::span<const double>)>;
    void VisitNumbers(int numberColumn, const RecordCondition& condition, const NumbersVisit& visit) const;
    double Maximum(int numberColumn) const;

    static qint32 PackDate(const QDate& date);
    static QDate UnpackDate(qint32 packed);

private:
    // What a column holds for the whole image.
    struct Column {
        FieldType type = FieldType::Text;
        bool held = true; // numbers and dates are always held; texts while few are distinct
        QStringList texts;
        QHash<QString, quint32> idOfText;
    };
    // One column's values within a chunk; only the array of the column's type is used.
    struct ChunkColumn {
        std::vector<double> numbers;  // NaN for no value
        std::vector<qint32> dates;    // yyyymmdd, kNoDate for no value
        std::vector<quint32> textIds; // kNoText for no value; empty for a text column not held
    };
    struct Chunk {
        std::vector<qint64> rowIds;
        std::vector<ChunkColumn> columns;
        size_t Size() const { return rowIds.size(); }
    };
    static constexpr quint32 kNoText = kNoTextId;

    // The chunk holding the record index and the index within it.
    std::pair<size_t, size_t> Locate(qint64 index) const;
    Chunk& Mutable(size_t chunk);
    Chunk NewChunk() const;
    void Split(size_t chunk);
    void Renumber(size_t fromChunk);
    void Set(size_t column, Chunk& chunk, size_t at, const FieldValue& value);
    void Release(size_t column);
    template <typename Tests> qint64 FindIn(qint64 from, const Tests& tests) const;
    template <typename Tests> double SumIf(int numberColumn, const Tests& tests) const;

    Layout layout_;
    QHash<QString, int> columnOf_;
    std::vector<Column> columns_;
    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::vector<qint64> starts_; // the index of each chunk's first record
    qint64 count_ = 0;
};
