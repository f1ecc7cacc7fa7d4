#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <span>

#include "store/field_value.h"
#include "store/record_condition.h"
#include "store/record_image.h"

struct OpenFile;

// One record as a visiting function sees it during a Scan.
class RecordView {
public:
    virtual ~RecordView() = default;
    virtual FieldValue Read(const QString& field) const = 0;
    double Number(const QString& field) const { return AsNumber(Read(field)); }
    QDate Date(const QString& field) const { return AsDate(Read(field)); }
    QString Text(const QString& field) const { return AsText(Read(field)); }
};

// The records of a file as they were when the table was taken; later changes do not reach it.
// Lists show such a table without copying its values. A table is what a snapshot read gives,
// and what the cursor's file holds now (RecordStore::Table).
class RecordTable final {
public:
    RecordTable() = default;
    qint64 Count() const { return image_ ? image_->Count() : 0; }
    const Layout& FileLayout() const;
    int ColumnOf(const QString& field) const { return image_ ? image_->ColumnOf(field) : -1; }
    FieldValue Value(qint64 index, int column) const;
    // For passes over many records: the records in runs of consecutive indexes, with plain arrays
    // of a number column (NaN for no value) or a date column (yyyymmdd, kNoDate for no value).
    int RunCount() const { return image_ ? image_->RunCount() : 0; }
    qint64 RunStart(int run) const { return image_->RunStart(run); }
    std::span<const double> Numbers(int run, int column) const { return image_->Numbers(run, column); }
    std::span<const qint32> Dates(int run, int column) const { return image_->Dates(run, column); }
    // Whether both were taken of the same records, with no change in between.
    bool SameRecords(const RecordTable& other) const { return image_ == other.image_; }
    // The columns held in memory, for passes over many records; null for an empty table.
    const RecordImage* Image() const { return image_.get(); }
    // Visits one column's value of every record in order: from memory where the table holds
    // the column, otherwise in one pass over the file (a record gone from it is not visited).
    void ScanColumn(int column, const std::function<void(qint64 index, const FieldValue& value)>& visit) const;
    // Visits every record in order.
    void Scan(const std::function<void(const RecordView&)>& visit) const;

    // As the record store's queries of the same names, over the records of this table.
    double Sum(const QString& numberField, const RecordCondition& condition = RecordCondition::All()) const;
    void VisitNumbers(const QString& numberField, const RecordCondition& condition,
                      const RecordImage::NumbersVisit& visit) const;
    double Maximum(const QString& numberField) const;

private:
    friend class RecordStore;
    std::shared_ptr<const RecordImage> image_;
    std::shared_ptr<OpenFile> file_;
};
