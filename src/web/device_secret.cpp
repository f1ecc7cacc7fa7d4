/*
 * Draws secrets from OpenSSL's random generator and hashes them for keeping. When the generator
 * fails, no secret is handed out. A presented secret is hashed the same way and the hashes
 * compared, so the plain text need not be kept.
 */
#include "web/device_secret.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

FailureReason NoRandom() { return {QStringLiteral("系统的随机数发生器不可用")}; }

} // namespace

Outcome<QString> NewDeviceToken()
{
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        return NoRandom();
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // 32 bytes make 43 characters once the single '=' of padding is dropped.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Outcome<QString> NewPairingCode()
{
    // 4,200,000,000 is the largest multiple of 10^8 below 2^32: drawing again above it keeps
    // every code equally likely.
    constexpr std::uint32_t kLimit = 4'200'000'000u;
    // Starts at the limit so that the loop draws at least once.
    std::uint32_t value = kLimit;
    while (value >= kLimit) {
        unsigned char bytes[4];
        if (RAND_bytes(bytes, 4) != 1)
            return NoRandom();
        std::memcpy(&value, bytes, sizeof value);
    }
    // Zero-filled to eight digits: 4,100,000,042 leaves 42 and gives "00000042".
    return QStringLiteral("%1").arg(value % 100'000'000u, 8, 10, QLatin1Char('0'));
}

QString SecretHash(const QString& secret)
{
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool SecretMatches(const QString& secret, const QString& keptHash)
{
    const QByteArray presented = SecretHash(secret).toLatin1();
    const QByteArray kept = keptHash.toLatin1();
    // An empty kept hash matches nothing, as a presented one has 64 digits.
    return presented.size() == kept.size() &&
           CRYPTO_memcmp(presented.constData(), kept.constData(), size_t(kept.size())) == 0;
}
