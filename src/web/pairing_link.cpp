/*
 * Builds the link in steps: an address is wrapped into the page's URL, and PairingLink adds the
 * pairing values to that.
 */
#include "web/pairing_link.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QUrl>
#include <QUrlQuery>

QString HomeAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QHostInfo::localHostName() + QStringLiteral(".local");
}

QString PageAddress(const QString& address, int port)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(address);
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    return url.toString();
}

QString PairingLink(const QString& address, int port, const QString& code, const QString& name, const QString& member)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pair"), code);
    if (!name.isEmpty())
        query.addQueryItem(QStringLiteral("name"), name);
    if (!member.isEmpty())
        query.addQueryItem(QStringLiteral("member"), member);
    // The values follow '#' because a browser does not send the fragment to the server: the code
    // stays out of the page request. Full encoding turns Chinese names into percent escapes.
    return PageAddress(address, port) + u'#' + query.toString(QUrl::FullyEncoded);
}
