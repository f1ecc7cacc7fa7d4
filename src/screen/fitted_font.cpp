/*
 * Shrinks a label's font one pixel at a time until its text fits the contents width.
 */
#include "screen/fitted_font.h"

#include <QFontMetrics>
#include <QLabel>

namespace {
constexpr int kSmallestPixelSize = 6;
} // namespace

void FitFontToWidth(QLabel& label, const QFont& largest)
{
    const int room = label.contentsRect().width();
    QFont font = largest;
    // A font sized in points reports pixelSize -1; its line height then serves as the start.
    int size = largest.pixelSize() > 0 ? largest.pixelSize() : QFontMetrics(largest).height();
    for (; size > kSmallestPixelSize; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(label.text()) <= room)
            break;
    }
    // When nothing larger fits, size is 6 here, unmeasured.
    font.setPixelSize(size);
    if (label.font() != font)
        label.setFont(font);
}
