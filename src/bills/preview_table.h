#pragma once

#include <QString>

#include "bills/bill_import.h"

// The preview as plain text: one block per bill (its file, layout and account), one line per
// row, then the totals. The command-line import prints it.
QString PreviewTableText(const ImportPreview& preview);
