/*
 * Splits the text into records in one pass and hands each to the visitor before reading the next.
 * A field is a view into the text itself, or into a string in built when its quotes had to be
 * resolved. Both vectors are cleared for the next record, so a visitor must copy what it wants to
 * keep.
 */
#include "bills/csv_reader.h"

#include <QString>

namespace {

bool EndsField(QChar c) { return c == u',' || c == u'\n' || c == u'\r'; }

} // namespace

bool ReadCsv(QStringView text, const CsvVisitor& visit)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    int line = 1;
    // A lone CR ends a line; a CR of CRLF is counted with its LF.
    const auto countLineBreak = [&](qsizetype at) {
        if (text[at] == u'\n' || (text[at] == u'\r' && !(at + 1 < size && text[at + 1] == u'\n')))
            ++line;
    };
    std::vector<QStringView> fields;
    std::vector<QString> built; // fields that are not one piece of the text
    while (i < size) {
        const int rowLine = line;
        fields.clear();
        built.clear();
        while (true) {
            if (i < size && text[i] == u'"') {
                // Up to the closing quote, "" standing for one quote; text after it stays in the field.
                QString field;
                qsizetype pieces = 0;
                const qsizetype firstPiece = ++i;
                while (true) {
                    const qsizetype piece = i;
                    while (i < size && text[i] != u'"')
                        countLineBreak(i++);
                    field.append(text.mid(piece, i - piece));
                    ++pieces;
                    if (i + 1 < size && text[i + 1] == u'"') {
                        field.append(u'"');
                        i += 2;
                        continue;
                    }
                    break;
                }
                const qsizetype pieceEnd = i;
                if (i < size)
                    ++i; // the closing quote
                const qsizetype rest = i;
                while (i < size && !EndsField(text[i]))
                    ++i;
                // One piece with nothing after the closing quote is a plain stretch of the text,
                // as in "a,b". In "a""b" there are two pieces, and the field a"b exists only in
                // built.
                if (pieces == 1 && rest == i) {
                    fields.push_back(text.mid(firstPiece, pieceEnd - firstPiece));
                } else {
                    field.append(text.mid(rest, i - rest));
                    built.push_back(std::move(field));
                    // The view stays valid when built grows, since moving a QString keeps its
                    // character buffer.
                    fields.push_back(built.back());
                }
            } else {
                const qsizetype start = i;
                while (i < size && !EndsField(text[i]))
                    ++i;
                fields.push_back(text.mid(start, i - start));
            }
            // Checked after the field is added: 1024 fields pass, the 1025th stops the reading.
            // Records before this one have already been visited.
            if (fields.size() > kMaxCsvFields)
                return false;
            // A comma at the very end of the text still goes round once more and adds an empty
            // last field.
            if (i < size && text[i] == u',') {
                ++i;
                continue;
            }
            if (i < size) {
                if (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                    ++i;
                ++i;
                ++line;
            }
            break;
        }
        // A visitor that stops early is no failure, so the result is still true.
        if (!visit(rowLine, fields))
            return true;
    }
    return true;
}
