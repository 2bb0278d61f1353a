#include "util/res_module.h"

namespace {
// Plain storage: detach runs while the library's other statics are being destroyed.
GSResModule gResModule = InvalidResModule;
} // namespace

GSResModule HostGetResModule() { return gResModule; }

void SetHostResModule(GSResModule module) { gResModule = module; }
