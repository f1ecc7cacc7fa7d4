#pragma once

#include <QFont>

class QLabel;

// Gives the label the largest pixel size of the font, up to the given one, in which its whole
// text fits its width: a long figure is drawn smaller in its place, never cut.
void FitFontToWidth(QLabel& label, const QFont& largest);
