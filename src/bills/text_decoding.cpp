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
