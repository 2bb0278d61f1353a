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
#include <string_view>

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

} // namespace

// What the images written under a memo hold, by path: the size and a fingerprint of the
// pixels. Only one memo is active at a time.
struct WrittenImage {
    Int32 width = 0, height = 0;
    uint64_t pixels = 0;
    bool operator==(const WrittenImage&) const = default;
};

struct Memo {
    std::string folder; // only paths inside it are remembered
    std::map<std::string, WrittenImage> written;
};

namespace {

// Destroyed when the add-on unloads, when no export runs; a heap copy would be lost then.
std::mutex& MemoLock() {
    static std::mutex m;
    return m;
}

Memo*& ActiveMemo() {
    static Memo* memo = nullptr;
    return memo;
}

// The active memo when the path lies in its folder; null otherwise.
Memo* MemoFor(const std::string& key) {
    Memo* memo = ActiveMemo();
    return memo != nullptr && key.starts_with(memo->folder) ? memo : nullptr;
}

// A changed pixel changes it, which is all the memo needs.
uint64_t PixelFingerprint(const void* memory, size_t bytes) {
    return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(memory), bytes));
}

// Whether a memo covers the path: only then is the fingerprint worth computing.
bool Remembered(const std::string& key) {
    std::lock_guard guard(MemoLock());
    return MemoFor(key) != nullptr;
}

// True when the memo says the file already holds this image and it is still there.
bool AlreadyWritten(const std::string& key, const WrittenImage& image, const std::u16string& path) {
    std::lock_guard guard(MemoLock());
    Memo* memo = MemoFor(key);
    if (memo == nullptr)
        return false;
    auto found = memo->written.find(key);
    return found != memo->written.end() && found->second == image && win::PathExists(path);
}

void Remember(const std::string& key, const WrittenImage& image, bool written) {
    std::lock_guard guard(MemoLock());
    if (Memo* memo = MemoFor(key); memo != nullptr) {
        if (written)
            memo->written[key] = image;
        else
            memo->written.erase(key);
    }
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& fileName) {
    bool endsWithSeparator = !folder.empty() && (folder.back() == u'\\' || folder.back() == u'/');
    return endsWithSeparator ? folder + fileName : folder + u'\\' + fileName;
}

// The image goes to a temporary file beside the target and replaces it only when whole,
// so a failed write keeps the earlier image.
bool WriteWhole(const GX::Image& image, const std::u16string& folder, const std::u16string& path) {
    std::u16string temporary = JoinPath(folder, TemporaryFileName());
    bool written = image.WriteToFile(ToLocation(temporary), FTM::FileTypeManager::SearchForMime("image/png"),
                                     nullptr) == NoError &&
                   win::MoveFileExW(temporary.c_str(), path.c_str(), win::MOVEFILE_REPLACE_EXISTING);
    if (!written && win::PathExists(temporary))
        win::DeleteFileW(temporary.c_str());
    return written;
}

// The pixel map's pixels, which the memo keeps a fingerprint of.
struct Pixels {
    GSPixMap& map;
    const void* memory;
    Int32 width, height;

    WrittenImage Describe() const {
        const size_t bytes = static_cast<size_t>(width) * height * sizeof(ModelerAPI::Texture::ARGBPixel);
        return {width, height, PixelFingerprint(memory, bytes)};
    }
};

bool WriteUnlessWritten(const Pixels& pixels, const std::u16string& folder, const std::u16string& path) {
    const std::string key = win::SystemPath(path);
    PathLock lock(key);
    if (!Remembered(key))
        return WriteWhole(GX::Image(&pixels.map), folder, path);
    const WrittenImage image = pixels.Describe();
    if (AlreadyWritten(key, image, path))
        return true;
    bool written = WriteWhole(GX::Image(&pixels.map), folder, path);
    Remember(key, image, written);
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
    return WriteUnlessWritten({*map, memory, width, height}, folder, path);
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

TextureWriteMemo::TextureWriteMemo(const std::u16string& folder)
    : memo_(std::make_unique<Memo>(Memo{win::SystemPath(folder), {}})) {
    if (!memo_->folder.ends_with('/'))
        memo_->folder += '/';
    std::lock_guard guard(MemoLock());
    ActiveMemo() = memo_.get();
}

TextureWriteMemo::~TextureWriteMemo() {
    std::lock_guard guard(MemoLock());
    ActiveMemo() = nullptr;
}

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
