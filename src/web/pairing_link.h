#pragma once

#include <QString>

// The address phones reach the service by on the home network: the computer's first IPv4
// address that is not a loopback one, else its name on the local network.
QString HomeAddress();
// https://ADDRESS:PORT/
QString PageAddress(const QString& address, int port);
// The page's address with a one-time code and the phone's name and member, for a QR code.
QString PairingLink(const QString& address, int port, const QString& code, const QString& name, const QString& member);
