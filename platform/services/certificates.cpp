/*
 * Generates throwaway X.509 certificates with OpenSSL: a self-signed authority and server
 * certificates signed by it. Issue makes a fresh P-256 key and a certificate with a random serial,
 * a validity running from an hour ago to a day ahead, and the common name; it then sets the
 * issuer, adds the listed extensions in order and signs with SHA-256. Every failure that Check
 * sees becomes a std::runtime_error, and keys and certificates are owned by KeyPtr and CertPtr.
 */
#include "certificates.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace services {
namespace {

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr NewKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation failed");
    return key;
}

void AddExtension(X509* cert, X509V3_CTX& ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "extension refused");
    // X509_add_ext stores its own copy of the extension, so the local one is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr NewCertificate(EVP_PKEY* key, const std::string& commonName) {
    CertPtr cert(X509_new());
    Check(cert != nullptr, "no certificate");
    // A version value of 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial) == 1, "no serial");
    // Clearing the top bit keeps the serial positive when it is read as a DER integer.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Backdating by an hour keeps small clock differences from making the certificate not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

// A certificate with the extensions, signed by the issuer; a null issuer signs it itself.
Identity Issue(const std::string& commonName, const Identity* issuer,
               const std::vector<std::pair<int, std::string>>& extensions) {
    Identity made{NewKey(), nullptr};
    made.cert = NewCertificate(made.key.get(), commonName);
    // Without an issuer, the new certificate and key act as their own issuer, which makes the
    // certificate self-signed.
    X509* issuerCert = issuer ? issuer->cert.get() : made.cert.get();
    EVP_PKEY* issuerKey = issuer ? issuer->key.get() : made.key.get();
    X509_set_issuer_name(made.cert.get(), X509_get_subject_name(issuerCert));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context gives extensions such as the authority key identifier access to the issuer
    // certificate, and the subject key identifier access to the subject.
    X509V3_set_ctx(&ctx, issuerCert, made.cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions)
        AddExtension(made.cert.get(), ctx, nid, value);
    Check(X509_sign(made.cert.get(), issuerKey, EVP_sha256()) > 0, "signing failed");
    return made;
}

} // namespace

Identity MakeAuthority(const std::string& commonName) {
    return Issue(commonName, nullptr,
                 {{NID_basic_constraints, "critical,CA:TRUE"},
                  {NID_key_usage, "critical,keyCertSign,cRLSign"},
                  {NID_subject_key_identifier, "hash"}});
}

Identity MakeServerIdentity(const Identity& authority, const std::string& subjectAltName) {
    return Issue("stand-in service", &authority,
                 {{NID_basic_constraints, "critical,CA:FALSE"},
                  {NID_key_usage, "critical,digitalSignature"},
                  {NID_ext_key_usage, "serverAuth"},
                  {NID_subject_key_identifier, "hash"},
                  {NID_authority_key_identifier, "keyid:always"},
                  {NID_subject_alt_name, subjectAltName}});
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    Check(bio != nullptr && PEM_write_bio_X509(bio, cert) == 1, "PEM failed");
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the text is copied before BIO_free.
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

} // namespace services
