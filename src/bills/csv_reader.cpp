#include "bills/csv_reader.h"

Table ReadCsv(QStringView text)
{
    Table table;
    TableRow row;
    QString field;
    int line = 1;
    bool inQuotes = false;
    bool rowOpen = false; // something of the current record has been read
    row.line = 1;

    const auto endField = [&] {
        row.fields.append(field);
        field.clear();
    };
    const auto endRow = [&] {
        endField();
        table.push_back(std::move(row));
        row = TableRow{};
        rowOpen = false;
    };

    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (!rowOpen) {
            row.line = line;
            rowOpen = true;
        }
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < size && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    inQuotes = false;
                }
                continue;
            }
            if (c == u'\n' || (c == u'\r' && !(i + 1 < size && text[i + 1] == u'\n')))
                ++line;
            field.append(c);
            continue;
        }
        if (c == u'"' && field.isEmpty()) {
            inQuotes = true;
        } else if (c == u',') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            ++line;
            endRow();
        } else {
            field.append(c);
        }
    }
    if (rowOpen)
        endRow();
    return table;
}
