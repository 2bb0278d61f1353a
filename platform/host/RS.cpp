/*
 * Keeps a mutex-guarded registry of open resource modules, each holding the path of the instance
 * it came from and that instance's resources parsed as JSON. RSInitModuleImageCache registers an
 * instance and hands out a fresh id. The RS lookups and RSGetIndString_ParamAdapter read resources
 * through that id until ResModuleClosed drops the entry.
 */
#include "RS.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace {

struct OpenModule {
    std::u16string path;
    nlohmann::json resources;
};

// Leaked on purpose: an add-on may close its module from its unload code, after the
// process has begun destroying statics.
std::mutex& Lock() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<GSResModule, OpenModule>& Modules() {
    static auto* modules = new std::map<GSResModule, OpenModule>;
    return *modules;
}

} // namespace

// A null instance gives InvalidResModule. A resource blob that is missing or does not parse leaves
// an empty object, so the module still opens with no resources.
GSResModule RSInitModuleImageCache(win::HINSTANCE instance) {
    if (instance == nullptr) return InvalidResModule;
    nlohmann::json resources = nlohmann::json::object();
    if (instance->resources && instance->resourceSize)
        resources = nlohmann::json::parse(instance->resources, instance->resources + instance->resourceSize,
                                          nullptr, false);
    // Parts are merge-patched in order, so a later file's key overrides an earlier one's; a part
    // that is not an object replaces all merged so far.
    if (resources.is_array()) { // one entry per resource file: merge them
        nlohmann::json merged = nlohmann::json::object();
        for (const auto& part : resources) merged.merge_patch(part);
        resources = std::move(merged);
    }
    if (!resources.is_object()) resources = nlohmann::json::object();
    std::lock_guard guard(Lock());
    // Ids start at 1 and only grow, so a closed module's id is not handed out again.
    static GSResModule next = 1;
    GSResModule id = next++;
    Modules()[id] = {instance->path, std::move(resources)};
    return id;
}

void RSRemoveModuleImageCache(GSResModule) {}

namespace RS {

void ResModuleClosed(GSResModule module) {
    std::lock_guard guard(Lock());
    Modules().erase(module);
}

// With several modules of one path, the lowest id wins, because the map is ordered by id.
std::optional<GSResModule> ModuleOfImage(const std::u16string& imagePath) {
    std::lock_guard guard(Lock());
    for (const auto& [id, m] : Modules())
        if (m.path == imagePath) return id;
    return std::nullopt;
}

bool IsOpen(GSResModule module) {
    std::lock_guard guard(Lock());
    return Modules().count(module) > 0;
}

std::string ResourceJson(GSResModule module, const std::string& type) {
    std::lock_guard guard(Lock());
    auto it = Modules().find(module);
    // An unknown module and a missing type both give the JSON text null, which callers parse like
    // any other resource.
    if (it == Modules().end() || !it->second.resources.contains(type)) return "null";
    return it->second.resources[type].dump();
}

std::vector<std::string> StringList(GSResModule module, int16_t resID) {
    // STRS maps decimal resource ids to string arrays; resID 128 looks up key "128". A value that
    // is not an array of strings makes get throw.
    auto list = nlohmann::json::parse(ResourceJson(module, "STRS"));
    std::string key = std::to_string(resID);
    if (!list.is_object() || !list.contains(key)) return {};
    return list[key].get<std::vector<std::string>>();
}

} // namespace RS

bool RSGetIndString_ParamAdapter(GS::UniString* out, int16_t resID, int32_t index, GSResModule module) {
    if (out == nullptr) return false;
    *out = GS::UniString();
    auto items = RS::StringList(module, resID);
    // Index is 1-based: index 1 gives items[0], and 0 or anything past the list's size fails with
    // an empty string in out.
    if (index < 1 || static_cast<size_t>(index) > items.size()) return false;
    *out = GS::UniString(items[static_cast<size_t>(index - 1)].c_str(), GS::CC_UTF8);
    return true;
}
