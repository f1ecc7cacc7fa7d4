#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "base/outcome.h"

// The family's own certificate authority, kept in web/ of the base directory (its key readable
// by its owner only), and the service's certificate it signs for the computer's name and its
// home-network addresses. A phone that installs the authority trusts the page.
struct ServiceCertificate {
    QString certificatePath;
    QString keyPath;
    QString authorityPath;
    QByteArray authorityPem;
    QString authorityFingerprint; // SHA-256 of the authority's certificate, "AB:CD:…"
};

// The names a server certificate is for: the host name, host.local, localhost and every
// address of the computer's network interfaces that is up.
QStringList ServiceNames();

// Makes the authority at first start, and the service's certificate when there is none or it
// was made for other names (the computer's name or addresses changed) or ends within 30 days.
Outcome<ServiceCertificate> PrepareCertificates(const QString& base, const QStringList& names);
