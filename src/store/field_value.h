#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <variant>

// The three field types of a record file.
enum class FieldType { Number, Date, Text };

struct Field {
    QString name;
    FieldType type = FieldType::Text;
    friend bool operator==(const Field&, const Field&) = default;
};
using Layout = QList<Field>;

// A field's value; std::monostate stands for "no value" (no current record, unknown field).
using FieldValue = std::variant<std::monostate, double, QDate, QString>;
using FieldValues = QList<FieldValue>;

// Lenient readers: a missing or differently typed value reads as 0, an invalid date or "".
double AsNumber(const FieldValue& value);
QDate AsDate(const FieldValue& value);
QString AsText(const FieldValue& value);

// Whether the values are one per field of the layout, each of its field's type or no value.
bool FitsLayout(const Layout& layout, const FieldValues& values);
