#include "mesh/texture_images.h"
#include "util/whole_file.h"

#include "FTM.hpp"
#include "GX.hpp"
#include "util/string_conv.h"
#include "win/files.h"

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>

namespace MeshUtil {
namespace {

// Pool threads of one sync pass can write the same "texture<N>.png" at once: writers of
// one path take turns, so the last one to finish decides what the file holds.
struct PathLockEntry {
    std::mutex mutex;
    int users = 0;
};

// Destroyed when the add-on unloads: no sync pass or export runs then, so no writer holds
// an entry. Kept on the heap instead, they would be lost with the unloaded library.
std::mutex& PathTableLock() {
    static std::mutex m;
    return m;
}

std::map<std::string, PathLockEntry>& PathTable() {
    static std::map<std::string, PathLockEntry> table;
    return table;
}

class PathLock {
public:
    explicit PathLock(std::string key) : key_(std::move(key)) {
        {
            std::lock_guard guard(PathTableLock());
            entry_ = &PathTable()[key_];
            ++entry_->users;
        }
        entry_->mutex.lock();
    }
    ~PathLock() {
        entry_->mutex.unlock();
        std::lock_guard guard(PathTableLock());
        if (--entry_->users == 0)
            PathTable().erase(key_);
    }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

private:
    std::string key_;
    PathLockEntry* entry_ = nullptr;
};

std::u16string JoinPath(const std::u16string& folder, const std::u16string& fileName) {
    bool endsWithSeparator = !folder.empty() && (folder.back() == u'\\' || folder.back() == u'/');
    return endsWithSeparator ? folder + fileName : folder + u'\\' + fileName;
}

// The image goes to a temporary file beside the target and replaces it only when whole,
// so a failed write keeps the earlier image.
bool WriteWhole(const GX::Image& image, const std::u16string& folder, const std::u16string& path) {
    PathLock lock(win::SystemPath(path));
    std::u16string temporary = JoinPath(folder, TemporaryFileName());
    bool written = image.WriteToFile(ToLocation(temporary), FTM::FileTypeManager::SearchForMime("image/png"),
                                     nullptr) == NoError &&
                   win::MoveFileExW(temporary.c_str(), path.c_str(), win::MOVEFILE_REPLACE_EXISTING);
    if (!written && win::PathExists(temporary))
        win::DeleteFileW(temporary.c_str());
    return written;
}

// The host's pixels go straight into the pixel map, so their count must be its size.
bool WriteImage(const ModelerAPI::Texture& texture, const std::u16string& folder,
                const std::u16string& path) {
    const Int32 width = texture.GetPixelMapXSize(), height = texture.GetPixelMapYSize();
    if (static_cast<int64_t>(width) * height != texture.GetPixelMapSize())
        return false;
    std::unique_ptr<GSPixMap, decltype(&GXDeleteGSPixMap)> map(GXCreateGSPixMap(width, height, 72.0, 72.0, 0),
                                                               &GXDeleteGSPixMap);
    if (!map)
        return false;
    void* memory = GXGetGSPixMapBaseAddr(map.get());
    if (memory == nullptr)
        return false;
    texture.GetPixelMap(static_cast<ModelerAPI::Texture::ARGBPixel*>(memory));
    return WriteWhole(GX::Image(map.get()), folder, path);
}

std::atomic<TextureWrittenHook> gTextureWrittenHook{nullptr};

std::shared_ptr<TextureData> WriteAndDescribe(const ModelerAPI::Texture& texture,
                                              const std::u16string& fileName, const std::u16string& folder) {
    std::u16string path = JoinPath(folder, fileName);
    if (!WriteImage(texture, folder, path))
        return {};
    if (TextureWrittenHook hook = gTextureWrittenHook.load())
        hook();
    return std::make_shared<TextureData>(TextureData{fileName, path, texture.GetXSize(), texture.GetYSize(),
                                                     texture.IsMirroredInX(), texture.IsMirroredInY()});
}

// "texture<material index>.png": one file per material, whatever its texture.
std::u16string TextureFileName(int materialIndex) {
    return Utf8ToWString(fmt::format("texture{}.png", materialIndex));
}

} // namespace

IO::Location ToLocation(const std::u16string& path) {
    return IO::Location(WStringToUniString(path));
}

void SetTextureWrittenHook(TextureWrittenHook hook) {
    gTextureWrittenHook.store(hook);
}

std::shared_ptr<TextureData> WriteTexturePng(const ModelerAPI::Texture& texture,
                                             const ModelerAPI::AttributeIndex& materialIndex,
                                             const std::u16string& textureFolder) {
    return WriteAndDescribe(texture, TextureFileName(materialIndex.GetIndex()), textureFolder);
}

std::shared_ptr<TextureData> WriteTexturePngByIndex(const ModelerAPI::Texture& texture, int materialIndex,
                                                    const std::u16string& textureFolder) {
    try {
        if (texture.GetPixelMapXSize() < 1 || texture.GetPixelMapYSize() < 1)
            return {};
        return WriteAndDescribe(texture, TextureFileName(materialIndex), textureFolder);
    } catch (...) {
        return {};
    }
}

} // namespace MeshUtil
