#pragma once

#include <QString>

// A base directory whose two ledgers hold `records` generated records each (dates over 20
// years, the three persons, about 20 categories, notes of 0 to 40 Chinese characters) and
// whose category lists hold `categories` entries each. Made once and kept for later runs.
QString PreparedBase(int records, int categories = 20);
