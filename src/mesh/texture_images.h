#pragma once
// Texture images: a host texture written as "texture<material index>.png" into a folder.
#include "IO.hpp"
#include "ModelerAPI.hpp"
#include "mesh/mesh_handler.h"

#include <memory>
#include <string>

namespace MeshUtil {

// Empty when no image was written; errors raised by the host reach the caller.
std::shared_ptr<TextureData> WriteTexturePng(const ModelerAPI::Texture& texture,
                                             const ModelerAPI::AttributeIndex& materialIndex,
                                             const std::u16string& textureFolder);
// Empty when no image was written, whatever went wrong.
std::shared_ptr<TextureData> WriteTexturePngByIndex(const ModelerAPI::Texture& texture, int materialIndex,
                                                    const std::u16string& textureFolder);

struct Memo;

// While one lives, an image file inside `folder` that this process already wrote with the
// same pixels is not encoded and written again. For a folder no one else writes meanwhile:
// an export's scratch folder, where every model writes its textures anew.
class TextureWriteMemo {
public:
    explicit TextureWriteMemo(const std::u16string& folder);
    ~TextureWriteMemo();
    TextureWriteMemo(const TextureWriteMemo&) = delete;
    TextureWriteMemo& operator=(const TextureWriteMemo&) = delete;

private:
    std::unique_ptr<Memo> memo_;
};

IO::Location ToLocation(const std::u16string& path);

// Called after each texture image written, from whichever thread wrote it (the usage
// statistics count the format). Set once at start-up; null for none.
using TextureWrittenHook = void (*)();
void SetTextureWrittenHook(TextureWrittenHook hook);

} // namespace MeshUtil
