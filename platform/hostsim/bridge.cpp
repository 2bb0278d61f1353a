#include "hostsim/bridge.h"

#include "win/codepage.h"

#include <dlfcn.h>

#include <stdexcept>

namespace hostsim {

Bridge::Bridge(const std::filesystem::path& library) {
    handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("cannot load the bridge: ") + dlerror());
}

Bridge::~Bridge() {
    if (handle_) dlclose(handle_);
}

// The symbol is looked up again on every call. Fn must match the exported function's real
// signature, because the cast is not checked.
template <class Fn> Fn Bridge::Get(const char* name) const {
    auto fn = reinterpret_cast<Fn>(dlsym(handle_, name));
    if (!fn) throw std::runtime_error(std::string("the bridge has no control ") + name);
    return fn;
}

void Bridge::Reset() { Get<void (*)()>("ZorviStandin_Reset")(); }
void Bridge::SetStrict(bool strict) { Get<void (*)(bool)>("ZorviStandin_SetStrict")(strict); }
std::vector<std::string> Bridge::StrictViolations() const {
    return nlohmann::json::parse(Get<const char* (*)()>("ZorviStandin_StrictViolationsJson")())
        .get<std::vector<std::string>>();
}
void Bridge::SetRenderStatus(int status) { Get<void (*)(int)>("ZorviStandin_SetRenderStatus")(status); }
void Bridge::SetStartResults(const std::vector<int>& results) {
    // An empty vector passes its data pointer with a count of 0.
    Get<void (*)(const int*, int)>("ZorviStandin_SetStartResults")(results.data(), static_cast<int>(results.size()));
}
void Bridge::SetConnectResults(const std::vector<int>& results) {
    Get<void (*)(const int*, int)>("ZorviStandin_SetConnectResults")(results.data(),
                                                                      static_cast<int>(results.size()));
}
void Bridge::SetStartLinkResult(int result) { Get<void (*)(int)>("ZorviStandin_SetStartLinkResult")(result); }
void Bridge::FailAfterCalls(int calls, const std::string& function) {
    // An empty function name is passed to the library as a null pointer.
    const char* name = function.empty() ? nullptr : function.c_str();
    Get<void (*)(int, const char*)>("ZorviStandin_FailAfterCalls")(calls, name);
}
void Bridge::RefuseSessionsAfter(int sessions) {
    Get<void (*)(int)>("ZorviStandin_RefuseSessionsAfter")(sessions);
}
void Bridge::SetRenderPathAccepted(bool accepted) {
    Get<void (*)(bool)>("ZorviStandin_SetRenderPathAccepted")(accepted);
}
// The UTF-16 text is passed as a null-terminated char16_t pointer that is valid only for the
// duration of the call.
void Bridge::SetRenderInstallFolder(const std::u16string& folder) {
    Get<void (*)(const char16_t*)>("ZorviStandin_SetRenderInstallFolder")(folder.c_str());
}
void Bridge::SetVersionText(const std::u16string& text) {
    Get<void (*)(const char16_t*)>("ZorviStandin_SetVersionText")(text.c_str());
}
void Bridge::SetClientId(const std::string& text) {
    Get<void (*)(const char*)>("ZorviStandin_SetClientId")(text.c_str());
}
void Bridge::SetLogDir(const std::u16string& folder) {
    Get<void (*)(const char16_t*)>("ZorviStandin_SetLogDir")(folder.c_str());
}
std::u16string Bridge::LogDir() const {
    // The folder comes back as a UTF-8 JSON string and is converted to UTF-16 to match what
    // SetLogDir takes.
    return win::Utf8ToUtf16(
        nlohmann::json::parse(Get<const char* (*)()>("ZorviStandin_LogDir")()).get<std::string>());
}

void Bridge::SetKeepHistory(bool keep) { Get<void (*)(bool)>("ZorviStandin_SetKeepHistory")(keep); }
int Bridge::OpenSessionCount() const { return Get<int (*)()>("ZorviStandin_OpenSessionCount")(); }
int Bridge::SyncMode() const { return Get<int (*)()>("ZorviStandin_SyncMode")(); }
int Bridge::LoadCount() const { return Get<int (*)()>("ZorviStandin_LoadCount")(); }

std::vector<int64_t> Bridge::Sessions() const {
    return nlohmann::json::parse(Get<const char* (*)()>("ZorviStandin_SessionsJson")()).get<std::vector<int64_t>>();
}

nlohmann::json Bridge::Session(int64_t session) const {
    return nlohmann::json::parse(Get<const char* (*)(int64_t)>("ZorviStandin_SessionJson")(session));
}

bool Bridge::WriteReceivedGlb(int64_t session, const std::filesystem::path& file) const {
    return Get<bool (*)(int64_t, const char*)>("ZorviStandin_WriteReceivedGlb")(session, file.c_str());
}

// Builds one HeldNode for each entry of the session's scene JSON. Anything other than a JSON array
// yields an empty list.
std::vector<HeldNode> Bridge::HeldScene(int64_t session) const {
    auto scene = nlohmann::json::parse(Get<const char* (*)(int64_t)>("ZorviStandin_SceneJson")(session));
    auto cornersOf = Get<int64_t (*)(int64_t, const char*, const float**)>("ZorviStandin_SceneCorners");
    std::vector<HeldNode> held;
    for (const auto& item : scene.is_array() ? scene : nlohmann::json::array()) {
        HeldNode& node = held.emplace_back();
        node.name = item["name"];
        // copyOf may be absent, and then becomes an empty string.
        node.copyOf = item.value("copyOf", "");
        node.whole = item["whole"];
        const float* corners = nullptr;
        // The corners come from a separate call keyed by the node name. It returns the triangle
        // count and sets the corners pointer.
        const int64_t triangles = cornersOf(session, node.name.c_str(), &corners);
        // Each triangle has three corners of three floats, so 2 triangles copy 18 values. A count
        // of 0 copies nothing, even if corners stays null.
        node.corners.assign(corners, corners + triangles * 9);
    }
    return held;
}

} // namespace hostsim
