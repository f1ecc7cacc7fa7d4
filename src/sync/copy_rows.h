#pragma once

#include <QByteArray>

#include <vector>

#include "base/outcome.h"
#include "store/field_value.h"

// One row of a record table as the cache takes it: the server's id and version, and the
// values of the data file's fields.
struct ServerRow {
    qint64 id = 0;
    qint64 version = 0;
    FieldValues values;
};

// Reads the rows of COPY (SELECT id, version, fields…) TO STDOUT (FORMAT binary), one data row
// at a time as libpq hands them over, into values of the layout's types.
class BinaryCopyRows final {
public:
    explicit BinaryCopyRows(const Layout& layout) : layout_(layout) {}
    // Takes one piece of COPY data: the header with the first row, a row, or the trailer.
    Outcome<> Take(const char* data, int size);
    std::vector<ServerRow>& Rows() { return rows_; }
    // Whether the trailer came, so that the whole table was read.
    bool Complete() const { return ended_; }

private:
    Layout layout_;
    std::vector<ServerRow> rows_;
    bool started_ = false;
    bool ended_ = false;
};

// A text value of PostgreSQL's text form as a field of the type.
FieldValue FieldFromText(const std::optional<QString>& text, FieldType type);
