#include "addon/renderer_info.h"

#include "mesh/zorvi_plugin_api.h"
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
