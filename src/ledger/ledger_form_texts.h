#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QPlainTextEdit;

// How the ledger page's form shows a note and the 小计.

// Shows the note in the box, whole or by its start; gives whether it is whole.
bool ShowNote(QPlainTextEdit& box, const QString& note);

// The 小计's font, 宋体 of 16 pixels.
QFont SubtotalFont();

// The subtotal's label is 96 pixels wide: a long sum is drawn smaller, whole.
void ShowSubtotal(QLabel& label, const QString& text);
