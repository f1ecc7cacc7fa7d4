/*
 * Sees key presses before the date box does: a digit records the section it goes into, and a plain
 * Left or Right steps from that record, else from the current section.
 */
#include "screen/date_section_keys.h"

#include <QDateTimeEdit>
#include <QKeyEvent>

#include <algorithm>

DateSectionKeys::DateSectionKeys(QDateTimeEdit* box) : QObject(box), box_(box) { box->installEventFilter(this); }

bool DateSectionKeys::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        typedSection_ = -1;
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool step = (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left) &&
                      (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!step) {
        const bool digit = key->text().size() == 1 && key->text().front().isDigit();
        // Read before the box handles the digit, so one that fills the section still records that
        // section.
        typedSection_ = digit ? box_->currentSectionIndex() : -1;
        return false;
    }
    const int from = typedSection_ >= 0 ? typedSection_ : box_->currentSectionIndex();
    // With section 1 typed full and the box already at 2, Right gives 1 + 1 = 2; past either end
    // the index stays put.
    const int to = std::clamp(from + (key->key() == Qt::Key_Right ? 1 : -1), 0, box_->sectionCount() - 1);
    typedSection_ = -1;
    box_->setCurrentSectionIndex(to);
    box_->setSelectedSection(box_->currentSection());
    return true;
}
