#pragma once

// Inside the store only: one record file's connection and image, as the store keeps them
// between opens and as the tables it hands out share them.

#include <memory>
#include <optional>
#include <vector>

#include "base/outcome.h"
#include "store/record_condition.h"
#include "store/record_file.h"
#include "store/record_image.h"
#include "store/record_table.h"
#include "store/sqlite_handle.h"

struct OpenFile {
    SqliteHandle db;
    std::optional<Layout> expected; // the fields its opener asked for, if it asked
    FileIdentity identity;
    qint64 dataVersion = 0;
    std::shared_ptr<RecordImage> image;
    Statement insert;
    Statement update;
    Statement remove;
    Statement readRow;
    std::vector<Statement> columnReads; // per column, for the texts the image does not hold

    const Layout& FileLayout() const { return image->FileLayout(); }
    sqlite3_stmt* Prepared(Statement& statement, const QString& sql);
    // The value of a column the image does not hold, read from the file.
    FieldValue ReadColumn(qint64 rowId, int column);
    // Whether the file at path is still the one the image was taken of, unchanged.
    bool StillCurrent(const QString& path) const;
};

// A file read for keeping, or why not (damaged: SQLite found the file damaged on the way).
struct FileReading {
    std::shared_ptr<OpenFile> file;
    QString refusal;
    bool damaged = false;
};

// The line on standard error that names a refused or damaged file and the reason.
void ReportRefusal(const QString& path, const QString& reason);

// Opens the file with every check of Open and reads its records, touching no store: safe on
// any thread.
FileReading ReadFileAlone(const QString& path, const std::optional<Layout>& expected);

// Checks the schema and reads every record into the file's image, within the caller's
// transaction; the refusal otherwise, with *damaged set when SQLite found the file damaged.
Outcome<> ReadImage(OpenFile& file, const Layout& layout, bool* damaged);

// The value of a record of the image, from the image or else from the file.
FieldValue ValueOf(const RecordImage& image, OpenFile& file, qint64 index, int column);

// Which records hold exactly the text of a text condition on a column the image does not hold:
// SQLite compares the stored texts, and an empty text also stands for a missing one. On a failed
// read none match and *resultCode holds SQLite's result code.
std::vector<char> TextMatches(const RecordImage& image, OpenFile& file, const RecordCondition& condition,
                              int* resultCode);

// The queries a cursor and a table answer alike, over an image and its file.
double SumOf(const RecordImage& image, OpenFile& file, const QString& numberField, const RecordCondition& condition,
             int* resultCode);
void VisitNumbersOf(const RecordImage& image, OpenFile& file, const QString& numberField,
                    const RecordCondition& condition, const RecordImage::NumbersVisit& visit, int* resultCode);
void ScanRecords(std::shared_ptr<const RecordImage> image, OpenFile& file,
                 const std::function<void(const RecordView&)>& visit);
