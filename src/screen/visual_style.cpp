#include "screen/visual_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void ApplyVisualStyle(int number)
{
    if (number != kProgramStyle)
        return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF6, 0xF1));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xEE, 0xF3, 0xE8));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(0xE8, 0xEE, 0xE2));
    palette.setColor(QPalette::ButtonText, Qt::black);
    // A pale green under black text: thin strokes drawn with soft edges keep a contrast of
    // more than 4.5 to 1, which light text on a middle green loses.
    palette.setColor(QPalette::Highlight, QColor(0xBF, 0xE0, 0xAE));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE8));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Link, QColor(0x1A, 0x5F, 0xB4));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9A, 0x9A, 0x9A));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9A, 0x9A, 0x9A));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9A, 0x9A, 0x9A));
    QApplication::setPalette(palette);
}
