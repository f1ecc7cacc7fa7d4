/*
 * Keeps a certificate authority on disk and issues the service's TLS certificate from it.
 * PrepareCertificates reads the kept PEM files, decides from them whether the authority or the
 * service's pair must be made anew, and writes what it made. A missing or damaged PEM file reads
 * as a null key or certificate, so first start and replacement take one path. A new authority
 * brings a new service certificate, since that one must verify against the authority's key.
 */
#include "web/family_authority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "backup/durable_files.h"

namespace {

template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

constexpr long kDay = 24 * 60 * 60;

FailureReason CryptoFailure(const char* what)
{
    return {QStringLiteral("无法生成证书（%1）").arg(QLatin1String(what))};
}

QString WebFolder(const QString& base) { return base + QStringLiteral("/web"); }

// Writes the file whole under a name of its own, readable by its owner only, and renames it in.
Outcome<> WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    const QByteArray name = QFile::encodeName(temporary);
    ::unlink(name.constData());
    // O_EXCL after the unlink ensures a newly made file: the mode 0600 applies at creation and
    // would not tighten a leftover.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return FailureReason{QStringLiteral("无法写入 %1").arg(path)};
    // A short write counts as a failure. The sync precedes the rename, so that the final name does
    // not come to stand for bytes that never reached the disk.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !RenameDurably(temporary, path)) {
        ::unlink(name.constData());
        return FailureReason{QStringLiteral("无法写入 %1").arg(path)};
    }
    return {};
}

QByteArray ReadWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray KeyPem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied out before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

QByteArray CertificatePem(X509* certificate)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

Key ReadKey(const QByteArray& pem)
{
    // The BIO reads pem in place, so pem must outlive it. Bytes that do not parse give a null key.
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

Certificate ReadCertificate(const QByteArray& pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Builds the extension from OpenSSL's configuration text, such as "critical,CA:FALSE". Adding one
// changes what the signature covers, so the caller must sign again after the last.
bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for the key, named by the common name, valid for the days, signed by the
// issuer's key (itself when no issuer is given).
Certificate MakeCertificate(EVP_PKEY* key, const QString& commonName, long days, X509* issuer, EVP_PKEY* issuerKey)
{
    Certificate certificate(X509_new());
    X509* c = certificate.get();
    // The field counts from zero: 2 means version 3, which extensions need.
    X509_set_version(c, 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return nullptr;
    // With the top bit clear, the encoded integer is positive without a seventeenth byte: a first
    // byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c));
    BN_free(number);
    // Starting a day back lets a phone whose clock runs some hours behind accept a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(c), -kDay);
    X509_gmtime_adj(X509_getm_notAfter(c), days * kDay);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("青禾账本"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                               -1, 0);
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    if (X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        return nullptr;
    return certificate;
}

QString Fingerprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    X509_digest(certificate, EVP_sha256(), digest, &size);
    QStringList bytes;
    for (unsigned int i = 0; i < size; ++i)
        bytes << QStringLiteral("%1").arg(digest[i], 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(u':');
}

QString AltNames(const QStringList& names)
{
    QStringList entries;
    // Clients look for an address among the IP entries and for a name among the DNS ones, so text
    // that parses as an address gets "IP:", and "localhost" becomes "DNS:localhost".
    for (const QString& name : names)
        entries << (QHostAddress(name).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + name;
    return entries.join(u',');
}

} // namespace

QStringList ServiceNames()
{
    const QString host = QHostInfo::localHostName();
    // The host name must stay first, as PrepareCertificates takes the first name as the common
    // name; removeDuplicates keeps first occurrences.
    QStringList names{host, host + QStringLiteral(".local"), QStringLiteral("localhost")};
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        if (!(face.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : face.addressEntries()) {
            const QHostAddress address = entry.ip();
            // An IPv6 address with a scope id is valid on one link only, and a certificate's
            // address entry has no room for the scope.
            if (address.protocol() == QAbstractSocket::IPv4Protocol ||
                (address.protocol() == QAbstractSocket::IPv6Protocol && address.scopeId().isEmpty()))
                names << address.toString();
        }
    }
    names.removeDuplicates();
    return names;
}

Outcome<ServiceCertificate> PrepareCertificates(const QString& base, const QStringList& names)
{
    const QString folder = WebFolder(base);
    if (!MakeFolders(folder))
        return FailureReason{QStringLiteral("无法建立文件夹 %1").arg(folder)};
    ServiceCertificate paths{folder + QStringLiteral("/服务器证书.pem"),
                             folder + QStringLiteral("/服务器证书.key"),
                             folder + QStringLiteral("/家庭证书.pem"),
                             {},
                             {}};
    const QString authorityKeyPath = folder + QStringLiteral("/家庭证书.key");
    const QString namesPath = folder + QStringLiteral("/服务器名称.txt");

    Key authorityKey = ReadKey(ReadWhole(authorityKeyPath));
    Certificate authority = ReadCertificate(ReadWhole(paths.authorityPath));
    // The authority is kept only when both files parse and the key belongs to the certificate.
    // Otherwise both are replaced, and phones that installed the former authority must install the
    // new one.
    if (!authorityKey || !authority || X509_check_private_key(authority.get(), authorityKey.get()) != 1) {
        authorityKey = Key(EVP_EC_gen("P-256"));
        if (!authorityKey)
            return CryptoFailure("key");
        authority = MakeCertificate(authorityKey.get(), QStringLiteral("青禾账本家庭证书"), 3650, nullptr, nullptr);
        // MakeCertificate signed before these extensions were there, hence the second signature.
        // With pathlen:0 the authority can issue end certificates but no further authorities.
        if (!authority ||
            !AddExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
            !AddExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
            X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) <= 0)
            return CryptoFailure("authority");
        // If the run stops between these two writes, the new key does not fit an old or missing
        // certificate, and the next start makes both again.
        if (Outcome<> kept = WritePrivateFile(authorityKeyPath, KeyPem(authorityKey.get())); !kept)
            return FailureReason{kept.Reason()};
        if (Outcome<> kept = WritePrivateFile(paths.authorityPath, CertificatePem(authority.get())); !kept)
            return FailureReason{kept.Reason()};
        // Its signature is the former authority's. Should the file remain, X509_verify below
        // refuses it all the same.
        QFile::remove(paths.certificatePath);
    }
    paths.authorityPem = CertificatePem(authority.get());
    paths.authorityFingerprint = Fingerprint(authority.get());

    // The comparison is exact, order included: the same names in another order also lead to a new
    // certificate.
    const QByteArray wantedNames = names.join(u'\n').toUtf8();
    const Certificate current = ReadCertificate(ReadWhole(paths.certificatePath));
    // A certificate made for 397 days is thus replaced at the first start after about 367.
    // X509_cmp_time returns 0 on an error, so an end date it cannot read counts as too near.
    time_t soon = std::time(nullptr) + 30 * kDay;
    if (current && ReadKey(ReadWhole(paths.keyPath)) && ReadWhole(namesPath) == wantedNames &&
        X509_verify(current.get(), authorityKey.get()) == 1 &&
        X509_cmp_time(X509_get0_notAfter(current.get()), &soon) > 0)
        return paths;

    Key serviceKey(EVP_EC_gen("P-256"));
    if (!serviceKey)
        return CryptoFailure("key");
    Certificate service = MakeCertificate(serviceKey.get(), names.value(0), 397, authority.get(), authorityKey.get());
    const QByteArray altNames = AltNames(names).toUtf8();
    if (!service || !AddExtension(service.get(), authority.get(), NID_subject_alt_name, altNames.constData()) ||
        !AddExtension(service.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(service.get(), authority.get(), NID_ext_key_usage, "serverAuth") ||
        X509_sign(service.get(), authorityKey.get(), EVP_sha256()) <= 0)
        return CryptoFailure("service");
    if (Outcome<> kept = WritePrivateFile(paths.keyPath, KeyPem(serviceKey.get())); !kept)
        return FailureReason{kept.Reason()};
    if (Outcome<> kept = WritePrivateFile(paths.certificatePath, CertificatePem(service.get())); !kept)
        return FailureReason{kept.Reason()};
    // Written last: after a change of names, a run that stops earlier leaves the old list, which
    // still differs, so the next start makes the pair again.
    if (Outcome<> kept = WritePrivateFile(namesPath, wantedNames); !kept)
        return FailureReason{kept.Reason()};
    return paths;
}
