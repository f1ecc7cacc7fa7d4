/*
 * Turns each field value into one text parameter in the same order, so parameter n belongs to
 * field n.
 */
#include "server/server_values.h"

PgValues ServerValues(const FieldValues& values)
{
    PgValues params;
    for (const FieldValue& value : values) {
        // 12.5 becomes "12.5000". An invalid date fails the second test, is no string either, and
        // so ends as NULL.
        if (const double* number = std::get_if<double>(&value))
            params.push_back(QString::number(*number, 'f', 4));
        else if (const QDate* date = std::get_if<QDate>(&value); date && date->isValid())
            params.push_back(date->toString(Qt::ISODate));
        else if (const QString* text = std::get_if<QString>(&value))
            params.push_back(*text);
        else
            params.push_back(std::nullopt);
    }
    return params;
}
