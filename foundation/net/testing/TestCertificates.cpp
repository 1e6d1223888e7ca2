/*
 * Builds a self-signed root and a server certificate signed by it, all in memory through OpenSSL,
 * and hands back PEM text. MakeTestCertificates creates the root first, because the server
 * certificate takes its issuer name and its signature from the root's certificate and key. Check
 * turns a failed OpenSSL call into an exception, and the smart pointers then free whatever was
 * made up to that point.
 */
#include "foundation/net/testing/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace {

struct TKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct TBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCert = std::unique_ptr<X509, TCertFree>;

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

TKey NewKey() {
    TKey key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "X509V3_EXT_conf_nid");
    // The certificate stores its own copy of the extension (-1 appends it), so this one still has
    // to be freed here.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

TCert NewCertificate(EVP_PKEY* key, const QByteArray& commonName, X509* issuer, EVP_PKEY* issuerKey,
                     long serial, long validFrom, long validUntil) {
    TCert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means X.509 version 3, the version that may carry extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Both limits are offsets in seconds from now, so negative values lie in the past: -7200 and
    // -3600 give a certificate that expired an hour ago.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), validFrom);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), validUntil);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.constData()), -1, -1, 0);
    // Without an issuer the certificate is its own signer. Its subject must be complete by now,
    // since the next call copies that name as the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (issuer) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_subject_alt_name, ("DNS:" + commonName).constData());
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // "hash" derives the identifier from the certificate's public key, so the key must have been
    // set before.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the fields and extensions set above.
    // X509_sign returns the signature's length, or 0 on failure.
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

QByteArray ToPem(X509* cert) {
    std::unique_ptr<BIO, TBioFree> bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The memory belongs to the BIO, which is freed on return, so the bytes are copied into the
    // array.
    return QByteArray(data, int(size));
}

QByteArray ToPem(EVP_PKEY* key) {
    std::unique_ptr<BIO, TBioFree> bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are given, so the key is written unencrypted and can be loaded
    // without a prompt.
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_bio_PrivateKey");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

} // namespace

TTestCertificates MakeTestCertificates(const QString& serverName, long validFrom, long validUntil) {
    const TKey rootKey = NewKey();
    // The root outlives every server certificate it signs.
    const TCert root =
        NewCertificate(rootKey.get(), "Kestrova Test Root", nullptr, nullptr, 1, -7 * 86400, 7 * 86400);
    const TKey serverKey = NewKey();
    const TCert server = NewCertificate(serverKey.get(), serverName.toUtf8(), root.get(), rootKey.get(), 2,
                                        validFrom, validUntil);
    // The root's private key is not returned: it is freed here, so no further certificate can be
    // signed by this root.
    return {ToPem(root.get()), ToPem(server.get()), ToPem(serverKey.get())};
}
