/*
 * Sends every camera element of the host project to the renderer as a named scene, then closes the
 * batch with the project path. ListCameraElements asks the host for the camera GUIDs.
 * SendCameraScenes numbers them from 1 in list order and hands each to SendCameraScene, which
 * reads the element record, builds the transform and field of view, and calls AddScene. When no
 * camera is listed, a not-found message is shown, but SendScenes is still called.
 */
#include "link/camera_scenes.h"

#include "link/camera_transform.h"
#include "link/not_found_message.h"
#include "util/host_calls.h"
#include "util/string_conv.h"

#include <fmt/format.h>

#include <cmath>

namespace {

// One float step below the float nearest to pi, as the renderer's scenes have always used.
constexpr float kPi = 3.1415925f;

// Computed in single precision from the record's values, as the renderer expects them.
CameraTransform SceneTransform(const HostCameraPart& c) {
    // Each coordinate is scaled by 100 into the renderer's centimetres, so x = 1.5 becomes 150.
    float x = static_cast<float>(c.x) * 100.0f, y = static_cast<float>(c.y) * 100.0f;
    float z = static_cast<float>(c.cameraZ) * 100.0f;
    float tx = static_cast<float>(c.targetX) * 100.0f, ty = static_cast<float>(c.targetY) * 100.0f;
    float tz = static_cast<float>(c.targetZ) * 100.0f;
    // Negating X mirrors the frame, which makes the direction's X -tx - (-x) = x - tx; with roll 0
    // the up vector is (0, 0, 1).
    return {-x, y, z, x - tx, ty - y, tz - z, 0.0f, 0.0f, static_cast<float>(std::cos(c.rollAngle))};
}

void SendCameraScene(const GS::Guid& guid, int number, ZorviSession session) {
    HostElementRecord record;
    record.header.guid = guid;
    // An unreadable camera sends no scene, but it has already taken its number.
    if (HostGetElement(&record) != NoError)
        return;
    CameraTransform transform = SceneTransform(record.camera);
    // Converts radians to degrees: a viewCone near 1.5708 gives about 90.
    float fieldOfView = static_cast<float>(record.camera.viewCone) / kPi * 180.0f;
    std::u16string id = UniStringToWString(guid.ToUniString());
    std::u16string name = FormatCameraName(number);
    CallZorvi(&ZorviPluginApi::AddScene, session, id.c_str(), name.c_str(),
              static_cast<const float*>(transform.data()), fieldOfView);
}

} // namespace

std::u16string FormatCameraName(int number) {
    return Utf8ToWString(fmt::format("Camera {}", number));
}

GSErrCode ListCameraElements(GS::Array<GS::Guid>* guids) {
    HostElementTypeRef cameras;
    cameras.typeID = HostElemType::Camera;
    GS::Guid noRenovationFilter;
    return HostGetElementList(cameras, guids, 0, &noRenovationFilter);
}

int SendCameraScenes(const char16_t* projectPath, ZorviSession session) {
    GS::Array<GS::Guid> guids;
    if (ListCameraElements(&guids) != NoError)
        return 0;
    int number = 0;
    for (const GS::Guid& guid : guids)
        SendCameraScene(guid, ++number, session);
    if (guids.IsEmpty())
        ShowNotFoundMessage("kCameraNotExistedTitle", "ZorviInactive1", "kCameraNotExistedDesc", "NoCamera");
    CallZorvi(&ZorviPluginApi::SendScenes, session, projectPath);
    // The count includes cameras whose record could not be read.
    return static_cast<int>(guids.GetSize());
}
