#include "service/https_post.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Constant-initialised with nothing to destroy: usable from the library's unload, and
// leaves nothing behind when the library goes.
std::mutex gGlobalLock;

bool gCurlReady = false;

bool EnsureCurl() {
    std::lock_guard guard(gGlobalLock);
    if (!gCurlReady)
        gCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return gCurlReady;
}

size_t AppendText(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The trusted authorities, built once per process (the extra file comes from the settings,
// which are read once): the system's, where the TLS library finds them on this machine, a
// bundle file or a hashed folder, whichever the system keeps, plus the extra file. Parsing
// the whole system bundle for every request costs more than a post may take.
X509_STORE* gStore = nullptr;
std::string gStoreExtraFile;

X509_STORE* BuildStore(const std::string& extraFile) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    X509_STORE_set_default_paths(store); // a location the system does not keep is no error
    if (!extraFile.empty() && X509_STORE_load_file(store, extraFile.c_str()) != 1) {
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

// A new reference to the store for the extra file; null when it cannot be read.
X509_STORE* SharedStore(const std::string& extraFile) {
    std::lock_guard guard(gGlobalLock);
    if (gStore == nullptr || gStoreExtraFile != extraFile) {
        X509_STORE* store = BuildStore(extraFile);
        if (store == nullptr)
            return nullptr;
        if (gStore != nullptr)
            X509_STORE_free(gStore);
        gStore = store;
        gStoreExtraFile = extraFile;
    }
    X509_STORE_up_ref(gStore);
    return gStore;
}

CURLcode UseSharedStore(CURL*, void* sslContext, void* user) {
    X509_STORE* store = SharedStore(*static_cast<const std::string*>(user));
    if (store == nullptr)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store); // takes over the reference
    return CURLE_OK;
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
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, UseSharedStore);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &request.extraCaFile);
}

// Enough for the few requests that overlap: the usage posts of passes in quick succession
// and the update check.
constexpr size_t kRequestWorkers = 4;

struct RequestWorkers {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::vector<std::thread> threads;
    size_t idle = 0;
    bool ending = false;
};

// Made on first use and freed by ShutdownHttps, so that the library's unload finds no thread
// of its own still running.
RequestWorkers* gWorkers = nullptr;

void Work(RequestWorkers& workers) {
    std::unique_lock lock(workers.mutex);
    for (;;) {
        ++workers.idle;
        workers.wake.wait(lock, [&] { return workers.ending || !workers.tasks.empty(); });
        --workers.idle;
        if (workers.tasks.empty())
            return;
        std::function<void()> task = std::move(workers.tasks.front());
        workers.tasks.pop_front();
        lock.unlock();
        task();
        // What OpenSSL keeps for this thread goes now, as at a thread's end: OpenSSL's own
        // clean-up at process exit may come before the workers end, and could then no longer
        // free it.
        OPENSSL_thread_stop();
        lock.lock();
    }
}

void EndRequestWorkers() {
    RequestWorkers* workers = nullptr;
    {
        std::lock_guard guard(gGlobalLock);
        std::swap(workers, gWorkers);
    }
    if (workers == nullptr)
        return;
    {
        std::lock_guard lock(workers->mutex);
        workers->ending = true;
    }
    workers->wake.notify_all();
    for (std::thread& thread : workers->threads)
        thread.join();
    delete workers;
}

} // namespace

void RunOnRequestWorker(std::function<void()> task) {
    std::lock_guard guard(gGlobalLock);
    if (gWorkers == nullptr)
        gWorkers = new RequestWorkers;
    RequestWorkers& workers = *gWorkers;
    std::lock_guard lock(workers.mutex);
    workers.tasks.push_back(std::move(task));
    if (workers.tasks.size() > workers.idle && workers.threads.size() < kRequestWorkers)
        workers.threads.emplace_back(Work, std::ref(workers));
    workers.wake.notify_one();
}

bool IsHttpsAddress(const std::string& url) {
    static constexpr char kScheme[] = "https://";
    if (url.size() <= sizeof(kScheme) - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof(kScheme); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
            return false;
    return true;
}

HttpResponse HttpsPost(const HttpsRequest& request) {
    HttpResponse response;
    if (!IsHttpsAddress(request.url)) {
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
    EndRequestWorkers();
    std::lock_guard guard(gGlobalLock);
    if (gCurlReady)
        curl_global_cleanup();
    gCurlReady = false;
    if (gStore != nullptr)
        X509_STORE_free(gStore);
    gStore = nullptr;
}
