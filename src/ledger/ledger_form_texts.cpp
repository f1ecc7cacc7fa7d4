#include "ledger/ledger_form_texts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextOption>

#include <algorithm>

#include "base/text_functions.h"
#include "screen/fitted_font.h"
#include "screen/fonts.h"

namespace {

// Wrapping at word boundaries measures a whole stretch without a break opportunity for every
// line it fills, so a stretch longer than this is wrapped anywhere.
constexpr qsizetype kLongestWordWrapped = 256;

// Qt lays out a paragraph whole, at every show and click: a note longer than this is shown
// by its start, read-only, and kept whole for a modify of the other fields.
constexpr qsizetype kLongestNoteShown = 100'000;

} // namespace

bool ShowNote(QPlainTextEdit& box, const QString& note)
{
    const bool whole = note.size() <= kLongestNoteShown;
    qsizetype shown = std::min(note.size(), kLongestNoteShown);
    if (!whole && note.at(shown - 1).isHighSurrogate())
        --shown; // never half a character
    QString text = note.left(shown);
    if (!whole)
        text += QStringLiteral("\n…（备注共 %1 字，这里只显示前 %2 字，不能在这里修改）")
                    .arg(CountText(note.size()), CountText(shown));
    const bool longRun = text.size() > kLongestWordWrapped && LongestUnbreakableRun(text) > kLongestWordWrapped;
    box.clear(); // a change of wrapping lays out again whatever the box holds
    box.setWordWrapMode(longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    box.setPlainText(text);
    box.setReadOnly(!whole);
    return whole;
}

QFont SubtotalFont() { return PixelFont(kSong, 16); }

void ShowSubtotal(QLabel& label, const QString& text)
{
    label.setText(text);
    FitFontToWidth(label, SubtotalFont());
}
