#pragma once

#include <QByteArray>
#include <QString>

// A bill's bytes as text: UTF-8 when the bytes are valid UTF-8, else GB18030, the superset of the
// GBK that older bills are written in. Byte order marks are dropped wherever they stand (bills
// joined from several files carry them inside lines).
QString DecodeBillText(const QByteArray& bytes);

// UTF-8 with each invalid sequence replaced by U+FFFD, byte order marks dropped; replaced counts
// the sequences replaced.
struct ReplacedText {
    QString text;
    qsizetype replaced = 0;
};
ReplacedText DecodeUtf8Replacing(const QByteArray& bytes);

// At most length UTF-16 units of text, one fewer where the cut would part a surrogate pair.
QStringView CutText(QStringView text, qsizetype length);

// The text with each control character (tab, line breaks, escape, DEL, C1 controls) as a space
// and the invisible bidirectional overrides, embeddings and isolates and byte order marks
// dropped, so that a bill's
// text can neither steer a terminal nor show itself reversed in a note.
QString PlainText(QString text);
