#include "web/qr_code.h"

#include <qrencode.h>

#include <memory>

Outcome<QrCode> EncodeQr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, void (*)(QRcode*)> encoded(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!encoded)
        return FailureReason{QStringLiteral("无法生成二维码")};
    QrCode code;
    code.size = encoded->width;
    code.dark.resize(size_t(code.size) * size_t(code.size));
    for (size_t i = 0; i < code.dark.size(); ++i)
        code.dark[i] = (encoded->data[i] & 1) != 0;
    return code;
}

QString QrTerminalText(const QrCode& code)
{
    constexpr int kQuiet = 2;
    const auto dark = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < code.size && y < code.size && code.Dark(x, y);
    };
    // Light modules are drawn, dark ones left as the terminal's background, so that the code
    // reads on a dark terminal as dark on light.
    QString text;
    for (int y = -kQuiet; y < code.size + kQuiet; y += 2) {
        for (int x = -kQuiet; x < code.size + kQuiet; ++x) {
            const bool top = !dark(x, y);
            const bool bottom = !dark(x, y + 1);
            text += top && bottom ? u'█' : top ? u'▀' : bottom ? u'▄' : u' ';
        }
        text += u'\n';
    }
    return text;
}
