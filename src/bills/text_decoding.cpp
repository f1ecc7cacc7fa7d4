/*
 * Turns bill bytes into text and makes text fit for display. Byte order marks are removed after
 * decoding, when each is a single character whatever the encoding was.
 */
#include "bills/text_decoding.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace {

constexpr QChar kByteOrderMark(0xFEFF);

} // namespace

QString DecodeBillText(const QByteArray& bytes)
{
    // UTF-8 is tested first because GB18030 would also accept many UTF-8 texts, as wrong
    // characters.
    if (!QByteArrayView(bytes).isValidUtf8()) {
        QStringDecoder gb18030("GB18030");
        return QString(gb18030.decode(bytes)).remove(kByteOrderMark);
    }
    return QString::fromUtf8(bytes).remove(kByteOrderMark);
}

ReplacedText DecodeUtf8Replacing(const QByteArray& bytes)
{
    ReplacedText result;
    QStringDecoder utf8(QStringDecoder::Utf8);
    result.text = utf8.decode(bytes);
    // Replacement characters written in the bytes themselves were not replaced.
    result.replaced = result.text.count(QChar::ReplacementCharacter) - bytes.count("\xef\xbf\xbd");
    result.text.remove(kByteOrderMark);
    return result;
}

QStringView CutText(QStringView text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    if (length > 0 && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

QString PlainText(QString text)
{
    const auto invisible = [](QChar c) {
        return (c >= QChar(0x202A) && c <= QChar(0x202E)) || (c >= QChar(0x2066) && c <= QChar(0x2069)) ||
               c == kByteOrderMark;
    };
    // Dropped rather than blanked, as these characters take no room; control characters become
    // spaces so that words stay apart.
    text.removeIf(invisible);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}
