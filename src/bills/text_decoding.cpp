#include "bills/text_decoding.h"

#include <QByteArrayView>
#include <QStringDecoder>

QString DecodeBillText(const QByteArray& bytes)
{
    if (QByteArrayView(bytes).isValidUtf8()) {
        const bool bom = bytes.startsWith("\xef\xbb\xbf");
        return QString::fromUtf8(QByteArrayView(bytes).sliced(bom ? 3 : 0));
    }
    QStringDecoder gb18030("GB18030");
    return gb18030.decode(bytes);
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
    const auto steersDirection = [](QChar c) {
        return (c >= QChar(0x202A) && c <= QChar(0x202E)) || (c >= QChar(0x2066) && c <= QChar(0x2069));
    };
    text.removeIf(steersDirection);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}
