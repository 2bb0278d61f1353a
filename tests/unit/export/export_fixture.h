/*
 * Sets up the test harness the export tests share. Free helpers build GUIDs from small numbers,
 * list a folder's top-level names, and read an archive's entries and bytes through python3 and
 * unzip. ExportFixture, built on HostFixture, loads the bridge plugin unless told not to, makes a
 * Projects folder for the target archive, and ties the steady clock to its `now` member. Tests add
 * materials and elements to `builder` first; Export then builds the host model from it and runs
 * MAExporter. The destructor checks that no memos, host blocks, GDI objects or file handles were
 * left alive.
 */
#pragma once
// An export in a sandbox: the host holds a model built by the test, the bridge is the
// stand-in (or none), and the archive goes into a folder of the user's.
#include "BM.hpp"
#include "export/zorvic_exporter.h"
#include "file_text.h"
#include "hostsim/bridge.h"
#include "hostsim/model_builder.h"
#include "unit/addon/host_fixture.h"
#include "win/clock.h"
#include "win/faults.h"
#include "win/files.h"
#include "win/gdi.h"
#include "win/guid.h"
#include "win/journal.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace MD = ModelerAPI::Data;

// `n` is written in uppercase as the last 12 hex digits, so n = 255 gives
// "00000000-0000-4000-8000-0000000000FF"; values below 16^12 give distinct GUIDs, and the fixed
// digits keep the result from ever being the null GUID.
inline GS::Guid GuidOf(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012X", n);
    return GS::Guid(text);
}

// The names in a folder, "name/" for folders, sorted.
inline std::set<std::string> FolderNames(const fs::path& folder) {
    // directory_iterator does not recurse, so only top-level items are listed; folders carry a
    // trailing "/" so that "zorvi_texture/" can be told apart from a file.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    return names;
}

// What an independent reader sees of an archive: name, method ("stor" or "defN"...) per entry.
inline std::vector<std::pair<std::string, std::string>> ZipEntries(const fs::path& archive) {
    // Python prints each entry's filename and numeric compress_type into a sibling ".list" file;
    // the paths are single-quoted for the shell.
    std::string command =
        "python3 -c \"import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
        "print(i.filename, i.compress_type)\" '" +
        archive.string() + "' > '" + archive.string() + ".list'";
    std::vector<std::pair<std::string, std::string>> entries;
    // A nonzero exit, such as an unreadable archive, gives an empty list, which fails any
    // expectation naming entries.
    if (std::system(command.c_str()) != 0)
        return entries;
    for (const auto& line : ReadLines(archive.string() + ".list")) {
        // The last space is used because a filename may contain spaces.
        auto space = line.rfind(' ');
        // Only compress type 8, zipfile's deflate, reads as "deflate"; every other method is
        // reported as "store".
        entries.emplace_back(line.substr(0, space), line.substr(space + 1) == "8" ? "deflate" : "store");
    }
    fs::remove(archive.string() + ".list");
    return entries;
}

// One entry's bytes, as unzip reads them.
inline std::string ZipEntry(const fs::path& archive, const std::string& name) {
    fs::path out = archive.string() + ".entry";
    std::string command =
        "unzip -p '" + archive.string() + "' '" + name + "' > '" + out.string() + "' 2>/dev/null";
    std::system(command.c_str());
    std::string bytes = ReadFile(out);
    fs::remove(out);
    return bytes;
}

class ExportFixture : public HostFixture {
protected:
    explicit ExportFixture(bool withBridge = true) {
        // The plugin is installed into the sandbox's program folder and loaded from there; without
        // it `bridge` stays null, and Session() must then not be called.
        if (withBridge) {
            sandbox.InstallBridge();
            bridge = std::make_unique<hostsim::Bridge>(sandbox.programDir / "ZorviPlugin.so");
        }
        userFolder = sandbox.root / "Projects";
        fs::create_directories(userFolder);
        archive = userFolder / "Villa.zorvia";
        // The clock returns `now`, so a test controls time by assigning it or by installing its
        // own clock, as some tests do.
        win::SetSteadyClock([this] { return now; });
    }

    ~ExportFixture() override {
        // The clock is cleared first because its lambda captures `this`, which does not outlive
        // the fixture.
        win::SetSteadyClock({});
        EXPECT_EQ(hostsim::Host::LiveMemos(), 0) << "memos left alive";
        EXPECT_EQ(BMLiveBlocks(), 0) << "host blocks or handles left alive";
        EXPECT_EQ(win::LiveGdiObjects(), 0) << "GDI objects left alive";
        EXPECT_EQ(win::LiveFileHandles(), 0u) << "file handles left open";
    }

    // An element of one square polygon of `material`, placed at x = n.
    MD::Element& AddElement(int n, Int32 typeCode = 1, Int32 material = 1) {
        hostsim::BodyBuilder body;
        body.AddVertex(0, 0, 0);
        body.AddVertex(1, 0, 0);
        body.AddVertex(1, 1, 0);
        body.AddPolygon(material, {{1, 2, 3}});
        // Each element is translated by n along x, so elements stay apart.
        MD::Element& element = builder.AddElement({body.Build()}, hostsim::Translation(n, 0, 0));
        element.guid = GuidOf(n);
        element.typeCode = typeCode;
        return element;
    }

    Int32 AddMaterial(const char* name, bool textured = false, const char* textureName = "Brick") {
        MD::Material material;
        material.name = GS::UniString(name);
        // A textured material gets a 4x4 texture called `textureName`.
        if (textured)
            material.texture = hostsim::MakeTexture(textureName, 4, 4);
        // Returns the index the builder assigned, which elements can pass as `material`.
        return builder.AddMaterial(material);
    }

    bool Export(bool selectedOnly = false) {
        host.model = builder.BuildData();
        model = host.Model3D();
        KVN::MAExporter exporter(&model);
        // With `selectedOnly`, only the host's selection is exported.
        return exporter.exportScene(archive.u16string(), selectedOnly);
    }

    // The last session the bridge opened; this needs a bridge and at least one session.
    nlohmann::json Session() const { return bridge->Session(bridge->Sessions().back()); }

    std::vector<std::string> BridgeCalls() const { return journal::Texts("bridge"); }

    std::vector<std::string> HostCalls(const std::string& prefix) const {
        std::vector<std::string> calls;
        for (const auto& text : journal::Texts("host"))
            if (text.starts_with(prefix))
                calls.push_back(text);
        return calls;
    }

    std::unique_ptr<hostsim::Bridge> bridge;
    hostsim::ModelBuilder builder;
    ModelerAPI::Model model;
    fs::path userFolder;
    fs::path archive;
    win::SteadyTime now{};
};
