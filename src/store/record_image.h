#pragma once

#include "store/field_value.h"
#include "store/record_condition.h"

#include <QHash>
#include <QStringList>

#include <cstdint>
#include <vector>

// The fields of every record of one file, held column by column in memory so that sums,
// searches and lists cost a pass over plain arrays. Text columns keep each distinct text once;
// a text column with very many distinct texts (such as notes) is not held at all and is read
// from the file when a value is needed.
class RecordImage final {
public:
    static constexpr qsizetype kMaxDistinctTexts = 4096;
    static constexpr qint32 kNoDate = 0;

    explicit RecordImage(const Layout& layout = {});

    const Layout& FileLayout() const { return layout_; }
    int ColumnOf(const QString& field) const { return columnOf_.value(field, -1); }
    qint64 Count() const { return qint64(rowIds_.size()); }
    qint64 RowId(qint64 index) const { return rowIds_[size_t(index)]; }
    const std::vector<qint64>& RowIds() const { return rowIds_; }
    bool Holds(int column) const { return columns_[size_t(column)].held; }
    // The arrays behind a held column, for passes over many records (empty for another type):
    // numbers (NaN for no value), packed dates (kNoDate for none), and text numbers into Texts.
    static constexpr quint32 kNoTextId = 0xFFFFFFFFu;
    const std::vector<double>& Numbers(int column) const { return columns_[size_t(column)].numbers; }
    const std::vector<qint32>& PackedDates(int column) const { return columns_[size_t(column)].dates; }
    const std::vector<quint32>& TextIds(int column) const { return columns_[size_t(column)].textIds; }
    const QStringList& Texts(int column) const { return columns_[size_t(column)].texts; }

    // The value at the record index (from 0), for a column this image holds.
    FieldValue Value(qint64 index, int column) const;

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
    double Maximum(int numberColumn) const;

    static qint32 PackDate(const QDate& date);
    static QDate UnpackDate(qint32 packed);

private:
    struct Column {
        FieldType type = FieldType::Text;
        bool held = true;             // numbers and dates are always held; texts while few are distinct
        std::vector<double> numbers;  // NaN for no value
        std::vector<qint32> dates;    // yyyymmdd, kNoDate for no value
        std::vector<quint32> textIds; // kNoText for no value
        QStringList texts;
        QHash<QString, quint32> idOfText;
    };
    static constexpr quint32 kNoText = 0xFFFFFFFFu;

    void Set(Column& column, size_t index, const FieldValue& value);
    static void Release(Column& column);
    template <typename Test> qint64 FindIn(qint64 from, Test&& test) const;
    template <typename Test> double SumIf(const std::vector<double>& numbers, Test&& test) const;

    Layout layout_;
    QHash<QString, int> columnOf_;
    std::vector<qint64> rowIds_;
    std::vector<Column> columns_;
};
