#include "service/https_post.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace {

std::mutex& GlobalLock() {
    static auto* m = new std::mutex; // leaked: used from the library's unload
    return *m;
}

bool gCurlReady = false;

bool EnsureCurl() {
    std::lock_guard guard(GlobalLock());
    if (!gCurlReady)
        gCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return gCurlReady;
}

bool IsHttps(const std::string& url) {
    static constexpr char kScheme[] = "https://";
    if (url.size() <= sizeof(kScheme) - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof(kScheme); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
            return false;
    return true;
}

size_t AppendText(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Adds the extra authority to the store the connection verifies with; the system's
// authorities stay trusted.
CURLcode AddExtraCa(CURL*, void* sslContext, void* user) {
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    return X509_STORE_load_file(store, file->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void Configure(CURL* curl, const HttpsRequest& request, curl_slist* headers, HttpResponse& response) {
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendText);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.text);
    if (!request.extraCaFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &request.extraCaFile);
    }
}

} // namespace

HttpResponse HttpsPost(const HttpsRequest& request) {
    HttpResponse response;
    if (!IsHttps(request.url)) {
        response.error = "only https addresses are allowed";
        return response;
    }
    if (!EnsureCurl()) {
        response.error = "libcurl could not be initialised";
        return response;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = "no request handle";
        return response;
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        curl_slist* grown = curl_slist_append(list, (name + ": " + value).c_str());
        if (grown == nullptr)
            break;
        list = grown;
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(list);
    Configure(curl.get(), request, headers.get(), response);
    CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK) {
        response.error = curl_easy_strerror(result);
        response.text.clear();
        return response;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

void ShutdownHttps() {
    std::lock_guard guard(GlobalLock());
    if (gCurlReady)
        curl_global_cleanup();
    gCurlReady = false;
}
