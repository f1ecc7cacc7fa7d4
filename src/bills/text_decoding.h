#pragma once

#include <QByteArray>
#include <QString>

// A bill's bytes as text: UTF-8 (a leading byte order mark dropped) when the bytes are valid
// UTF-8, else GB18030, the superset of the GBK that older bills are written in.
QString DecodeBillText(const QByteArray& bytes);

// At most length UTF-16 units of text, one fewer where the cut would part a surrogate pair.
QStringView CutText(QStringView text, qsizetype length);

// The text with each control character (tab, line breaks, escape, DEL, C1 controls) as a space
// and the invisible bidirectional overrides, embeddings and isolates dropped, so that a bill's
// text can neither steer a terminal nor show itself reversed in a note.
QString PlainText(QString text);
