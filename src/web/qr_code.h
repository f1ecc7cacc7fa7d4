#pragma once

#include <QString>

#include <vector>

#include "base/outcome.h"

// A QR code's modules, row by row, true for dark; a quiet zone is for the one who draws it.
struct QrCode {
    int size = 0;
    std::vector<bool> dark;
    bool Dark(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};

Outcome<QrCode> EncodeQr(const QString& text);
// The code drawn in a terminal with half-block characters, two rows a line, quiet zone included.
QString QrTerminalText(const QrCode& code);
