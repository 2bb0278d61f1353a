// Camera elements: listed by type, read as element records. The project's other elements
// are read by the element slots installed before these.
#include "hostsim/host.h"
#include "slots.h"
#include "win/journal.h"

#include <fmt/format.h>

namespace hostsim {
namespace {

// Holds the GetElement handler that was in the table before the camera slots were installed.
// Requests for GUIDs that are not cameras are passed on to it.
HostApiFn::GetElement readOtherElement = nullptr;

// Scans the current host's cameras in order, and the first one with a matching GUID is returned.
const CameraElement* FindCamera(const GS::Guid& guid) {
    for (const auto& camera : Host::Current().cameras)
        if (camera.guid == guid)
            return &camera;
    return nullptr;
}

GSErrCode GetElement(HostApiContext context, HostElementRecord* record) {
    const CameraElement* camera = record ? FindCamera(record->header.guid) : nullptr;
    // A null record also takes this path. With no earlier handler, the request is an error.
    if (camera == nullptr)
        return readOtherElement ? readOtherElement(context, record) : HostErrGeneral;
    journal::Append("host", fmt::format("GetElement {} -> {}", camera->guid.ToString(),
                                        camera->failRecordRead ? "error" : "26"));
    if (camera->failRecordRead)
        return HostErrGeneral;
    // Only the header type and the camera values are written. Every other field of the record
    // stays as the caller left it.
    record->header.typeID = HostElemType::Camera;
    record->camera = camera->values;
    return NoError;
}

GSErrCode GetElementList(HostApiContext, const HostElementTypeRef* type, GS::Array<GS::Guid>* guids, int32_t,
                         const GS::Guid*) {
    const Host& host = Host::Current();
    // If the host's failElementList switch is set, or the type or output array is null, the call
    // fails without touching guids.
    bool fails = host.failElementList || type == nullptr || guids == nullptr;
    if (!fails) {
        // Cameras are listed first, then model elements whose typeCode equals the requested type.
        // Results are appended to guids, which is not cleared first.
        if (type->typeID == HostElemType::Camera)
            for (const auto& camera : host.cameras)
                guids->Push(camera.guid);
        if (host.model)
            for (const auto& element : host.model->elements)
                if (element.typeCode == type->typeID)
                    guids->Push(element.guid);
    }
    journal::Append("host", fmt::format("GetElementList {} -> {}", type ? type->typeID : 0,
                                        fails ? "error" : std::to_string(guids->size())));
    return fails ? HostErrGeneral : NoError;
}

} // namespace

void InstallCameraSlots(HostApiTable& table) {
    // This must run after the element slots are filled, because the existing GetElement slot is
    // saved here before it is replaced.
    readOtherElement = reinterpret_cast<HostApiFn::GetElement>(table.slots[HostApiSlot::GetElement]);
    FillSlot<&GetElement>(table, HostApiSlot::GetElement, "GetElement");
    FillSlot<&GetElementList>(table, HostApiSlot::GetElementList, "GetElementList");
}

} // namespace hostsim
