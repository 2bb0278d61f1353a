/*
 * Drives a camera session against the bridge on a fresh copy of the lit demo house. CameraDemo
 * opens the copy and points the host at it. Start chooses the start item and keeps the newest
 * session the bridge lists. Each later step clears the journal, acts on the host, then prints the
 * bridge calls recorded since and what that session's report holds. RunCameraDemo fixes the order:
 * start, move to the second camera, send cameras, send lights, turn view sync off, move to the
 * first camera, stop. Open must succeed first, since the cameras and the session id depend on it.
 */
#include "demo_cameras.h"
#include "menu_items.h"

#include "hostsim/bridge.h"
#include "hostsim/gltf_reader.h"
#include "hostsim/view3d.h"
#include "pass_report.h"
#include "win/codepage.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int16_t kViewSync = 32507;
constexpr int16_t kCameras = 32510;
constexpr int16_t kLights = 32514;

// The bridge calls since the journal was last cleared, by name in the order each name was
// first called, with the count of a name called more than once; wrapped into short lines.
std::string BridgeCallNames() {
    // Reads the journal's records, so the list covers only what followed the last journal::Clear
    // in MoveTo or Choose.
    const auto names = zorvic_host::CallNames(journal::Records(), 0);
    if (names.empty())
        return "none";
    std::string all, line;
    for (const auto& [name, count] : names) {
        std::string item = count > 1 ? fmt::format("{} x{}", name, count) : name;
        // A line is flushed only when it already holds an item, so an item longer than 80 still
        // gets its own line. For example, a 75-character line plus "Foo x3" makes 81, so the line
        // ends with a comma and "Foo x3" starts the next indented line.
        if (!line.empty() && line.size() + item.size() > 80) {
            all += line + ",\n    ";
            line.clear();
        }
        line += (line.empty() ? "" : ", ") + item;
    }
    return all + line;
}

// Position, direction and up vector of the nine values the renderer receives.
std::string CameraText(const nlohmann::json& values, double fieldOfView) {
    // The array must hold at least nine numbers, read as position, direction and up at indexes 0
    // to 8.
    auto v = values.get<std::vector<double>>();
    // Adding 0.0 turns a negative zero into a positive one under IEEE rounding, so the text shows
    // 0.0.
    for (double& value : v)
        value += 0.0; // no "-0.0"
    return fmt::format(
        "position ({:.1f}, {:.1f}, {:.1f}) cm, direction ({:.1f}, {:.1f}, {:.1f}), up ({:g}, {:g}, "
        "{:g}), field of view {:g}",
        v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], fieldOfView);
}

// The 3D window's view from a camera element of the project.
Modeler::Camera ViewOf(const hostsim::CameraElement& camera) {
    // The eye height comes from cameraZ, and the view cone is turned from radians to degrees for
    // PerspectiveCamera. For example, a cone of pi/3 gives 60.
    const HostCameraPart& c = camera.values;
    return hostsim::PerspectiveCamera({c.x, c.y, c.cameraZ}, {c.targetX, c.targetY, c.targetZ}, c.rollAngle,
                                      c.viewCone * 180.0 / std::numbers::pi);
}

class CameraDemo {
public:
    CameraDemo(hostsim::Host& host, hostsim::Sandbox& sandbox, std::ostream& out)
        : host_(host), bridge_(sandbox.programDir / "ZorviPlugin.so"), out_(out) {}

    bool Open(const fs::path& copy) {
        // Overwrites any earlier copy, so each run starts from the house at the ZORVIC_LIT_HOUSE
        // path.
        fs::copy_file(ZORVIC_LIT_HOUSE, copy, fs::copy_options::overwrite_existing);
        project_ = hostsim::ReadGltfProject(copy);
        hostsim::OpenProject(host_, project_);
        // Marks the project as saved in the copy and makes the 3D window active before any command
        // runs.
        host_.project.untitled = false;
        host_.project.file = win::Utf8ToUtf16(copy.string());
        host_.activeWindowType = Host3DWindow;
        out_ << fmt::format("Opened {}: {} elements, {} cameras, 3D view \"{}\"\n", copy.filename().string(),
                            project_.model->elements.size(), project_.cameras.size(),
                            project_.view ? project_.view->name : "");
        // At least two cameras are needed because RunCameraDemo moves to Cameras()[1] and
        // Cameras()[0].
        return project_.cameras.size() >= 2;
    }

    void Start() {
        bridge_.SetVersionText(u"2.7");
        Choose("Start (menu 32509)", menu_item::Start);
        // The last session the bridge lists is taken as the one Start opened, or 0 when it lists
        // none. Every later report read uses this id.
        session_ = bridge_.Sessions().empty() ? 0 : bridge_.Sessions().back();
        PrintCameraSent();
    }

    void MoveTo(const hostsim::CameraElement& camera) {
        journal::Clear();
        host_.MoveCamera(ViewOf(camera), true);
        out_ << fmt::format("The user moves the 3D camera to the view of \"{}\"; bridge calls: {}\n",
                            camera.name, BridgeCallNames());
    }

    void PrintCameraSent() {
        // The report's camera entry holds the nine values under "camera" and the angle under
        // "fov". Nothing prints until a camera has been sent.
        const nlohmann::json camera = bridge_.Session(session_)["camera"];
        if (camera.is_object())
            out_ << "  Camera sent: " << CameraText(camera["camera"], camera["fov"].get<double>()) << '\n';
    }

    void SendCameras() {
        Choose("Cameras (menu 32510)", kCameras);
        const nlohmann::json scenes = bridge_.Session(session_)["scenes"];
        for (const auto& scene : scenes)
            out_ << fmt::format("  Scene \"{}\": {}\n", scene["name"].get<std::string>(),
                                CameraText(scene["camera"], scene["fov"].get<double>()));
    }

    void SendLights() {
        Choose("Lights (menu 32514)", kLights);
        const nlohmann::json lights = bridge_.Session(session_)["lights"];
        // Only the newest light document is printed, one indented output line per line of the
        // document.
        if (lights.empty())
            return;
        out_ << "  Light document received:\n";
        std::istringstream document(lights.back().get<std::string>());
        for (std::string line; std::getline(document, line);)
            out_ << "    " << line << '\n';
    }

    void Choose(const std::string& what, int16_t menu) {
        // Clearing first makes BridgeCallNames report only this item's calls.
        journal::Clear();
        host_.ChooseMenuItem(menu);
        out_ << fmt::format("{}: bridge calls: {}\n", what, BridgeCallNames());
    }

    const std::vector<hostsim::CameraElement>& Cameras() const { return project_.cameras; }

private:
    hostsim::Host& host_;
    hostsim::Bridge bridge_;
    std::ostream& out_;
    hostsim::GltfProject project_;
    int64_t session_ = 0;
};

} // namespace

bool RunCameraDemo(hostsim::Host& host, hostsim::Sandbox& sandbox, std::ostream& out) {
    out << "\nCameras, view following and lights\n";
    CameraDemo demo(host, sandbox, out);
    // Only opening is guarded: its exceptions end the demo with false, while exceptions from later
    // steps reach the caller.
    try {
        if (!demo.Open(sandbox.root / "fzk-haus-lit.glb"))
            return false;
    } catch (const std::exception& e) {
        out << "The lit house could not be opened: " << e.what() << '\n';
        return false;
    }
    demo.Start();
    // Moving to a camera after Start, then printing what was sent, shows the session following the
    // 3D view.
    demo.MoveTo(demo.Cameras()[1]);
    demo.PrintCameraSent();
    demo.SendCameras();
    demo.SendLights();
    demo.Choose("View sync off (menu 32507)", kViewSync);
    // A second move, after view sync is off, shows which bridge calls a camera move still makes.
    demo.MoveTo(demo.Cameras()[0]);
    // The Start item is chosen a second time, so the demo ends with the session stopped.
    demo.Choose("Stop (menu 32509)", menu_item::Start);
    return true;
}
