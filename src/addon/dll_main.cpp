#include "addon/dll_main.h"

#include "service/ga_manager.h"
#include "service/version_keeper.h"
#include "service/https_post.h"
#include "util/host_calls.h"
#include "util/res_module.h"
#include "util/string_conv.h"

extern "C" const unsigned char ZorvicResourceImage[];
extern "C" const size_t ZorvicResourceImageSize;

namespace {

win::HINSTANCE gInstance = nullptr;
// Plain storage: detach runs while the library's other statics are being destroyed.
char16_t gOwnPath[win::MAX_PATH] = {};

void Attach(win::HINSTANCE instance) {
    win::RegisterWindowMessageA("commdlg_FileNameOK");
    gInstance = instance;
    if (win::GetModuleFileNameW(instance, gOwnPath, win::MAX_PATH) >= win::MAX_PATH)
        gOwnPath[0] = 0; // refused: a cut path would name another file
    SetHostResModule(RSInitModuleImageCache(instance));
}

void Detach() {
    // A host that skipped FreeData: the posts and the update check still running must end
    // before the library goes.
    AwaitPendingPosts();
    AwaitUpdateRequest();
    ShutdownHttps();
    if (GSResModule module = HostGetResModule(); module != InvalidResModule) {
        RSRemoveModuleImageCache(module);
        RS::ResModuleClosed(module);
        SetHostResModule(InvalidResModule);
    }
    if (gHostApiContext != nullptr) {
        DBPrintf("Abnormal add-on termination (\"%s\")", WStringToUtf8(gOwnPath).c_str());
        DBPrintf("\n");
        gHostApiContext = nullptr;
    }
}

win::ModuleImage* gImage = nullptr;

__attribute__((constructor)) void OnLibraryLoad() {
    try {
        gImage = new win::ModuleImage{win::ModulePathOf(reinterpret_cast<const void*>(&OnLibraryLoad)),
                                      ZorvicResourceImage, ZorvicResourceImageSize};
    } catch (...) {
        return; // no image: the add-on finds no resources, but the host goes on
    }
    DllMain(gImage, win::DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void OnLibraryUnload() {
    DllMain(gImage, win::DLL_PROCESS_DETACH, nullptr);
    delete gImage;
    gImage = nullptr;
}

} // namespace

int DllMain(win::HINSTANCE instance, uint32_t reason, void*) {
    // Runs from the library's load and unload: an exception here would end the host.
    try {
        if (reason == win::DLL_PROCESS_ATTACH) Attach(instance);
        if (reason == win::DLL_PROCESS_DETACH) Detach();
    } catch (...) {
    }
    return 1;
}

std::u16string OwnLibraryPath() { return gOwnPath; }
