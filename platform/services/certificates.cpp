#include "certificates.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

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
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr NewCertificate(EVP_PKEY* key, const std::string& commonName) {
    CertPtr cert(X509_new());
    Check(cert != nullptr, "no certificate");
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial) == 1, "no serial");
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

} // namespace

Identity MakeAuthority(const std::string& commonName) {
    Identity ca{NewKey(), nullptr};
    ca.cert = NewCertificate(ca.key.get(), commonName);
    X509_set_issuer_name(ca.cert.get(), X509_get_subject_name(ca.cert.get()));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, ca.cert.get(), ca.cert.get(), nullptr, nullptr, 0);
    AddExtension(ca.cert.get(), ctx, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.cert.get(), ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca.cert.get(), ctx, NID_subject_key_identifier, "hash");
    Check(X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256()) > 0, "signing failed");
    return ca;
}

Identity MakeServerIdentity(const Identity& authority, const std::string& subjectAltName) {
    Identity server{NewKey(), nullptr};
    server.cert = NewCertificate(server.key.get(), "stand-in service");
    X509_set_issuer_name(server.cert.get(), X509_get_subject_name(authority.cert.get()));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, authority.cert.get(), server.cert.get(), nullptr, nullptr, 0);
    AddExtension(server.cert.get(), ctx, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.cert.get(), ctx, NID_key_usage, "critical,digitalSignature");
    AddExtension(server.cert.get(), ctx, NID_ext_key_usage, "serverAuth");
    AddExtension(server.cert.get(), ctx, NID_subject_key_identifier, "hash");
    AddExtension(server.cert.get(), ctx, NID_authority_key_identifier, "keyid:always");
    AddExtension(server.cert.get(), ctx, NID_subject_alt_name, subjectAltName);
    Check(X509_sign(server.cert.get(), authority.key.get(), EVP_sha256()) > 0, "signing failed");
    return server;
}

std::string ToPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    Check(bio != nullptr && PEM_write_bio_X509(bio, cert) == 1, "PEM failed");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

} // namespace services
