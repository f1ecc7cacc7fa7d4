#pragma once

#include <QByteArray>
#include <QString>

#include "base/outcome.h"

// Secrets handed to phones: device tokens and one-time pairing codes. Only their hashes are
// kept, and a presented secret is compared with a kept hash in constant time.

// 256 random bits from the system's generator, as URL-safe base64 without padding.
Outcome<QString> NewDeviceToken();
// Eight random digits, each of the 10^8 codes as likely as any other.
Outcome<QString> NewPairingCode();
// The SHA-256 of the text, in hex, as it is kept in the phones' file.
QString SecretHash(const QString& secret);
// Whether the secret's hash is the kept one, in time that does not depend on where they differ.
bool SecretMatches(const QString& secret, const QString& keptHash);
