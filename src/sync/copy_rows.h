#pragma once

#include <QByteArrayView>
#include <QDate>

#include <functional>
#include <variant>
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

// A field of a copied row, decoded as a pull decodes it: no value, a finite number, a date a
// data file can hold, or a text as UTF-8 (a view into the COPY's data).
using CopiedValue = std::variant<std::monostate, double, QDate, QByteArrayView>;
// One data row of the COPY: valid only while the sink that is handed it runs.
struct CopiedRecord {
    qint64 id = 0;
    qint64 version = 0;
    const std::vector<CopiedValue>& values;
};

// Reads the rows of COPY (SELECT id, version, fields…) TO STDOUT (FORMAT binary), one data row
// at a time as libpq hands them over, into values of the layout's types, handing each to the
// sink at once: nothing of the table is held here.
class BinaryCopyRows final {
public:
    using Sink = std::function<Outcome<>(const CopiedRecord&)>;
    BinaryCopyRows(const Layout& layout, Sink sink) : layout_(layout), sink_(std::move(sink)) {}
    // Takes one piece of COPY data: the header with the first row, a row, or the trailer; the
    // sink's failure, or the data's.
    Outcome<> Take(const char* data, int size);
    // Whether the trailer came, so that the whole table was read.
    bool Complete() const { return ended_; }

private:
    Layout layout_;
    Sink sink_;
    std::vector<CopiedValue> values_;
    bool started_ = false;
    bool ended_ = false;
};

// A text value of PostgreSQL's text form as a field of the type.
FieldValue FieldFromText(const std::optional<QString>& text, FieldType type);
