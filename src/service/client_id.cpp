/*
 * Keeps one client identifier per process. It is read from the first line of "cid.dat", or else
 * made from a fresh GUID and saved there. The folder is created along the way when it is missing.
 * GetClientId runs the load exactly once through a function-local static. The registry helpers
 * keep first-visit markers as REG_SZ values under subkeys of a fixed HKEY_CURRENT_USER root, and
 * MarkerKey closes each key it opens.
 */
#include "service/client_id.h"

#include "win/com.h"
#include "win/files.h"
#include "win/known_folders.h"
#include "win/module.h"
#include "win/winreg.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>

namespace {

constexpr char16_t kMarkerRoot[] = u"SOFTWARE\\ZORVICONVERTER\\";
// Longer folder prefixes make CreateDirectoryTree give up.
constexpr size_t kMaxFolderPrefix = win::MAX_PATH - 1;

std::string& ClientIdStorage() {
    static std::string id;
    return id;
}

std::string ReadFirstLine(const std::u16string& path) {
    std::ifstream in;
    win::OpenFileStream(in, path, std::ios::in);
    std::string line;
    if (in)
        std::getline(in, line);
    // The line is empty when the file cannot be opened.
    return line;
}

std::string NewGuidText() {
    win::GUID guid{};
    if (win::CoCreateGuid(&guid) != win::S_OK)
        return {};
    // The GUID becomes 32 uppercase hex digits with no dashes or braces, and the text is empty
    // when CoCreateGuid fails.
    return fmt::format("{:08X}{:04X}{:04X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", guid.Data1,
                       guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                       guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// A key of the markers, closed when it goes out of scope.
class MarkerKey {
public:
    explicit MarkerKey(const std::u16string& sub) {
        std::u16string path = kMarkerRoot + sub;
        // The key is created or opened with full access. A failure throws before key_ is set, so
        // the destructor never runs on an unopened key.
        win::LSTATUS status = win::RegCreateKeyExW(win::HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                                   win::KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        if (status != win::ERROR_SUCCESS)
            throw winreg::RegException(status, "RegCreateKeyExW failed.");
    }
    ~MarkerKey() { win::RegCloseKey(key_); }
    MarkerKey(const MarkerKey&) = delete;
    MarkerKey& operator=(const MarkerKey&) = delete;
    win::HKEY get() const { return key_; }

private:
    win::HKEY key_ = nullptr;
};

} // namespace

const std::string& GetClientId() {
    // The language runs this initializer once, even with concurrent first calls.
    static const bool loaded = (LoadOrCreateClientId(), true);
    (void)loaded;
    return ClientIdStorage();
}

// An empty "cid.dat" counts as missing, and an empty identifier is never saved: else one
// failed GUID would cost every later run its launch and first-visit events.
void LoadOrCreateClientId() {
    std::u16string path = GetClientIdFilePath();
    if (!path.empty() && FileExists(path)) {
        ClientIdStorage() = ReadFirstLine(path);
        if (!ClientIdStorage().empty())
            return;
    }
    // A new GUID is used when the path is unknown, the file is missing or its first line is empty.
    // Without a path, the id lasts only for this process.
    ClientIdStorage() = NewGuidText();
    if (ClientIdStorage().empty()) {
        spdlog::warn("no client identifier could be created");
        return;
    }
    if (!path.empty())
        SaveClientId(path);
}

void SaveClientId(const std::u16string& filePath) {
    std::u16string directory = GetClientIdDirectory();
    if (!win::IsDirectory(directory))
        CreateDirectoryTree(directory);
    std::ofstream out;
    // The stored identifier is written, not a parameter, and a failed open writes nothing and
    // reports nothing.
    win::OpenFileStream(out, filePath, std::ios::out);
    if (out)
        out << ClientIdStorage();
}

std::u16string GetClientIdDirectory() {
    char16_t folder[win::MAX_PATH] = {};
    if (win::SHGetFolderPathW(nullptr, win::CSIDL_LOCAL_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, folder) !=
            win::S_OK ||
        folder[0] == 0)
        return {};
    return std::u16string(folder) + u"\\zorvi_launcher";
}

std::u16string GetClientIdFilePath() {
    std::u16string directory = GetClientIdDirectory();
    return directory.empty() ? directory : directory + u"\\cid.dat";
}

bool FileExists(const std::u16string& path) {
    std::ifstream in;
    win::OpenFileStream(in, path, std::ios::in);
    return in.good();
}

bool CreateDirectoryTree(const std::u16string& path) {
    std::u16string copy = path;
    std::replace(copy.begin(), copy.end(), u'/', u'\\');
    if (copy.empty() || copy.back() != u'\\')
        copy += u'\\';
    // "C:/a/b" becomes "C:\a\b\" and is walked as "C:\", "C:\a\", "C:\a\b\". Each missing prefix
    // is created without its trailing separator.
    for (size_t at = copy.find(u'\\'); at != std::u16string::npos; at = copy.find(u'\\', at + 1)) {
        std::u16string prefix = copy.substr(0, at + 1);
        if (prefix.size() > kMaxFolderPrefix)
            return false;
        if (win::IsDirectory(prefix))
            continue;
        std::u16string folder = prefix.substr(0, prefix.size() - 1);
        // A failed create still counts as success if the folder exists by then.
        if (!win::CreateDirectoryW(folder.c_str()) && !win::IsDirectory(folder))
            return false;
    }
    return true;
}

bool RegistryKeyExists(const std::u16string& sub) {
    std::u16string path = kMarkerRoot + sub;
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, path.c_str(), 0, win::KEY_READ, &key) !=
        win::ERROR_SUCCESS)
        return false;
    win::RegCloseKey(key);
    return true;
}

bool HasRegistryValue(const std::u16string& sub, const std::u16string& valueName) {
    // The key is first checked with read access, because MarkerKey would otherwise create a
    // missing key.
    if (!RegistryKeyExists(sub))
        return false;
    MarkerKey key(sub);
    uint32_t bytes = 0;
    if (win::RegGetValueW(key.get(), nullptr, valueName.c_str(), win::RRF_RT_REG_SZ, nullptr, nullptr,
                          &bytes) != win::ERROR_SUCCESS)
        return false;
    // The first call gives the size in bytes. For "true" plus its terminator that is 10 bytes,
    // which gives 6 units and a 12-byte buffer. Only whether the read succeeds is used.
    std::u16string data(bytes / 2 + 1, u'\0');
    bytes = static_cast<uint32_t>(data.size() * 2);
    return win::RegGetValueW(key.get(), nullptr, valueName.c_str(), win::RRF_RT_REG_SZ, nullptr, data.data(),
                             &bytes) == win::ERROR_SUCCESS;
}

bool WriteRegistryString(const std::u16string& sub, const std::u16string& valueName,
                         const std::u16string& data) {
    MarkerKey key(sub);
    // The size includes the terminator, so "true" takes (4 + 1) × 2 = 10 bytes.
    auto bytes = static_cast<uint32_t>((data.size() + 1) * 2);
    return win::RegSetValueExW(key.get(), valueName.c_str(), 0, win::REG_SZ,
                               reinterpret_cast<const uint8_t*>(data.c_str()), bytes) == win::ERROR_SUCCESS;
}

std::string NarrowLowBytes(const std::u16string& text) {
    std::string narrow(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        narrow[i] = static_cast<char>(text[i] & 0xFF);
    return narrow;
}
