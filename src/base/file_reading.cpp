/*
 * Loads whole files into memory and converts between GBK bytes and text through Qt's GB18030
 * codec.
 */
#include "base/file_reading.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString DecodeGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    // Where Qt offers no such codec, Latin-1 maps each byte to one character and ASCII stays
    // readable.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray EncodeGbk(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString ReadGbkTextFile(const QString& path) { return DecodeGbk(ReadWholeFile(path)); }
