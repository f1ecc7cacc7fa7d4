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
