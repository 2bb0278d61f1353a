#pragma once
// Test certificates made with OpenSSL: an authority and server certificates it signs.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace services {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

struct Identity {
    KeyPtr key;
    CertPtr cert;
};

// A self-signed certificate authority valid for a day.
Identity MakeAuthority(const std::string& commonName);
// A server certificate for the subject alternative name ("IP:127.0.0.1", "DNS:name"),
// signed by the authority.
Identity MakeServerIdentity(const Identity& authority, const std::string& subjectAltName);
std::string ToPem(X509* cert);

} // namespace services
