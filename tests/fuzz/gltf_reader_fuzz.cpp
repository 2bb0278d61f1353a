// The command-line host's model reader: a .glb or .gltf file as the user names it. A file
// it cannot read must end in its one error, GltfError; anything else escaping is a fault.
#include "fuzz_host.h"
#include "hostsim/gltf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input;
    auto& env = input.env;
    std::filesystem::path file = env.sandbox.root / "model" / "input.gltf";
    fuzz::WriteFile(file, data, size);
    try {
        hostsim::GltfProject project = hostsim::ReadGltfProject(file);
        hostsim::Summarize(*project.model);
    } catch (const hostsim::GltfError&) {
    }
    return 0;
}
