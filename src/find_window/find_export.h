#pragma once

#include "find/find_filter.h"

#include <QString>

#include <functional>
#include <vector>

class Dialogs;
class QWidget;

// Asks where to export; the empty text when the user cancels.
using ExportPathChooser = std::function<QString(QWidget* parent)>;
ExportPathChooser FileDialogPathChooser();

// Asks for the file, asks before replacing one, exports and tells the outcome.
void ExportWithQuestions(QWidget* parent, Dialogs& dialogs, const ExportPathChooser& choosePath, const FindData& data,
                         const std::vector<RowRef>& rows);
