// The material pass: only materials that are new or changed since they were last sent are
// converted and sent, under the "kCreatematerials" phase, which the user can cancel.
#include "link/direct_linker.h"

#include "link/kvn_cancel.h"
#include "mesh/material_conversion.h"
#include "util/host_calls.h"
#include "util/localized_text.h"
#include "util/setting_mgr.h"
#include "util/string_conv.h"
#include "win/clock.h"
#include "win/files.h"

#include <spdlog/spdlog.h>

#include <bit>
#include <cstring>
#include <system_error>

namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

uint64_t Fnv1a(const unsigned char* bytes, size_t count) {
    uint64_t h = kFnvOffsetBasis;
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= kFnvPrime;
    }
    return h;
}

// Little-endian bytes of a value, as the fingerprint is defined.
template <class T> uint64_t Fnv1aOf(T value) {
    static_assert(std::endian::native == std::endian::little);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    return Fnv1a(bytes, sizeof(T));
}

uint64_t Fold(uint64_t h, uint64_t part) {
    return h * 31 + part;
}

// -0.0 and 0.0 are the same colour.
double PositiveZero(double value) {
    return value == 0.0 ? 0.0 : value;
}

bool IsSyncOnceOrFirst(API_ElementDBEventID event) {
    return event == -1 || event == 3;
}

} // namespace

uint64_t ComputeMaterialFingerprint(const ModelerAPI::Material& material) {
    uint64_t h = Fnv1aOf(static_cast<int32_t>(material.GetType()));
    const ModelerAPI::Color surface = material.GetSurfaceColor();
    const ModelerAPI::Color emission = material.GetEmissionColor();
    for (double value : {material.GetTransparency(), surface.red, surface.green, surface.blue, emission.red,
                         emission.green, emission.blue, material.GetSpecularReflection()})
        h = Fold(h, Fnv1aOf(PositiveZero(value)));
    if (material.HasTexture()) {
        ModelerAPI::Texture texture;
        material.GetTexture(&texture);
        const std::u16string name = UniStringToWString(texture.GetName());
        h = Fold(h,
                 Fnv1a(reinterpret_cast<const unsigned char*>(name.data()), name.size() * sizeof(char16_t)));
    }
    return h;
}

// The texture folder of the setting, created when missing; the default folder when it
// cannot be.
std::u16string DirectLinker::ResolveTextureFolder() const {
    const std::string setting = SettingMgr::getTextureFolder();
    const std::u16string folder = Utf8ToWString(setting);
    std::error_code error;
    if (win::PathExists(folder) || win::CreateDirectories(folder, error))
        return folder;
    spdlog::default_logger_raw()->log(
        spdlog::source_loc{"DirectLinker", 205, "DirectLinker::ExportAllMaterial"}, spdlog::level::warn,
        "Texture folder \"{}\" not existed and failed to create. {}", setting, error.message());
    const std::u16string fallback = Utf8ToWString(SettingMgr::getDefaultTextureFolder());
    if (!win::PathExists(fallback))
        win::CreateDirectories(fallback, error);
    return fallback;
}

void DirectLinker::ExportAllMaterial(API_ElementDBEventID event) {
    passTextureFolder = ResolveTextureFolder();
    MaterialEntryMap converted;
    const Int32 n = model->GetMaterialCount();
    HostSetNextProcessPhase(GetLocalizedUniString("kCreatematerials", "Creatematerials"), n, true);
    if (IsSyncOnceOrFirst(event))
        win::Sleep(std::chrono::milliseconds((n + 100) * 10));
    for (Int32 i = 1; i <= n; ++i) {
        if (!ExportMaterial(i, *passTextureFolder, converted))
            continue;
        HostSetProcessValue(i);
        if (HostIsProcessCanceled() != 0)
            throw KVN::Cancel();
    }
    materials = std::move(converted);
}

bool DirectLinker::IsMaterialSent(const GS::UniString& name, int64_t fingerprint) const {
    auto known = materialFingerprints.find(name);
    return known != materialFingerprints.end() && known->second == fingerprint;
}

// Converts and sends material i when it is new or changed; false for one left as it was.
bool DirectLinker::ExportMaterial(Int32 i, const std::u16string& textureFolder, MaterialEntryMap& converted) {
    const ModelerAPI::AttributeIndex index(ModelerAPI::MaterialAttributeType, i);
    ModelerAPI::Material material;
    pendingMaterialNames.clear();
    model->GetMaterial(i, &material);
    const GS::UniString name = material.GetName();
    if (name.IsEmpty())
        return false;
    const int64_t fingerprint = static_cast<int32_t>(ComputeMaterialFingerprint(material));
    // Asked for each material in turn: a material of the same name earlier in this pass may
    // have been sent.
    if (IsMaterialSent(name, fingerprint))
        return false;
    pendingMaterialNames.insert(name);
    if (auto data = MeshUtil::ConvertMaterial(material, index, textureFolder)) {
        CallZorvi(&ZorviPluginApi::AddMaterial, session, data->name.c_str(), data->xml.c_str());
        converted[i] = data;
        // Stored once sent, so that a material whose conversion failed is tried again.
        materialFingerprints[name] = fingerprint;
    }
    return true;
}
