/*
 * Reads and checks variant field values without throwing: each reader asks for one alternative and
 * falls back to a neutral value, so a caller that must tell 0 from no value has to look at the
 * variant itself.
 */
#include "store/field_value.h"

double AsNumber(const FieldValue& value)
{
    const double* number = std::get_if<double>(&value);
    return number ? *number : 0.0;
}

QDate AsDate(const FieldValue& value)
{
    const QDate* date = std::get_if<QDate>(&value);
    return date ? *date : QDate();
}

QString AsText(const FieldValue& value)
{
    const QString* text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

bool FitsLayout(const Layout& layout, const FieldValues& values)
{
    // Comes first because the loop uses the layout's positions to index the values.
    if (values.size() != layout.size())
        return false;
    for (int i = 0; i < layout.size(); ++i) {
        const FieldValue& value = values[i];
        // An empty value fits any type: {3.5, no value} fits a Number and a Date field, {3.5, "x"}
        // does not.
        const bool fits = std::holds_alternative<std::monostate>(value) ||
                          (layout[i].type == FieldType::Number && std::holds_alternative<double>(value)) ||
                          (layout[i].type == FieldType::Date && std::holds_alternative<QDate>(value)) ||
                          (layout[i].type == FieldType::Text && std::holds_alternative<QString>(value));
        if (!fits)
            return false;
    }
    return true;
}
