// The settings file "zorvic_archicad_settings.xml": the texture folder, read on every ask
// and written by the settings dialog.
#include "fuzz_host.h"
#include "util/setting_mgr.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    std::filesystem::path file = SettingMgr::getSettingFilePath();
    fuzz::WriteFile(file, data, size);
    std::string folder = SettingMgr::getTextureFolder();
    // The folder read is the folder the dialog stores again when the user keeps it.
    if (SettingMgr::setTextureFolder(folder) && SettingMgr::getTextureFolder() != folder)
        std::abort();
    return 0;
}
