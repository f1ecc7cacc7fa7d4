#pragma once

#include <QString>

// Where generated base directories are kept: $QINGHE_BENCH_DATA, else ./bench-data.
QString BenchDataRoot();

// A base directory whose two ledgers hold `records` generated records each (dates over the 20
// years up to this month, the three persons, about 20 categories, notes of 0 to 40 Chinese
// characters) and whose category lists hold `categories` entries each. Made once and kept.
QString PreparedBase(int records, int categories = 20);

// A base directory whose ledgers hold one record each; the income record's note is
// `noteCharacters` Chinese characters long (a single paste), the expense record's is short.
QString PreparedLongNoteBase(int noteCharacters);

// A note of `characters` Chinese characters, as the generated ledgers hold.
QString GeneratedNote(int characters);
