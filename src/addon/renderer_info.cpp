/*
 * Reads the renderer's version, client id and log folder from the bridge into fixed buffers. A
 * terminator is forced into the last slot of each, so a bridge that fills the buffer never yields
 * unterminated text.
 */
#include "addon/renderer_info.h"

#include "bridge/zorvi_plugin_api.h"
#include "util/string_conv.h"

std::string ReadRendererVersion() {
    char16_t buffer[33] = {};
    CallZorvi(&ZorviPluginApi::ZorviGetRenderVersion, buffer, 33);
    buffer[32] = 0;
    return WStringToUtf8(buffer);
}

std::string ReadRendererClientId() {
    char buffer[33] = {};
    CallZorvi(&ZorviPluginApi::ZorviGetCid, buffer, 33);
    buffer[32] = 0;
    return buffer;
}

std::optional<std::u16string> ReadRendererLogDir() {
    constexpr int kBufferSize = 1024;
    char16_t buffer[kBufferSize] = {};
    CallZorvi(&ZorviPluginApi::ZorviGetLogDir, buffer, kBufferSize);
    buffer[kBufferSize - 1] = 0;
    // A character in the slot just before the forced terminator means the folder may have been
    // cut, so none is returned.
    if (buffer[kBufferSize - 2] != 0) return std::nullopt;
    return std::u16string(buffer);
}
