#pragma once

#include <QByteArray>
#include <QString>

// The whole file as bytes; empty when it is missing or cannot be read.
QByteArray ReadWholeFile(const QString& path);

// The whole file decoded from GBK (read as GB18030, its superset); empty when missing.
QString ReadGbkTextFile(const QString& path);

// GBK bytes to text; invalid sequences become U+FFFD.
QString DecodeGbk(const QByteArray& bytes);
QByteArray EncodeGbk(const QString& text);
