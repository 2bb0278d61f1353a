// The host's render of the 3D view into an image file.
#include "GX.hpp"
#include "hostsim/host.h"
#include "slots.h"
#include "win/journal.h"

#include <cstring>
#include <memory>

namespace hostsim {
namespace {

// A small image of one colour, as the render of any view here.
GSErrCode WriteRenderedImage(const IO::Location& target) {
    constexpr Int32 width = 24, height = 16;
    // GXDeleteGSPixMap is the unique_ptr's deleter, so the pixmap is freed on every return, the
    // file-write result included.
    std::unique_ptr<GSPixMap, decltype(&GXDeleteGSPixMap)> map(GXCreateGSPixMap(width, height, 72.0, 72.0, 0),
                                                               &GXDeleteGSPixMap);
    if (!map)
        return HostErrGeneral;
    auto* pixels = static_cast<uint8_t*>(GXGetGSPixMapBaseAddr(map.get()));
    const uint32_t c = Host::kRenderColor;
    // The 32-bit colour is split from its high byte down; 0xFFCC8844 gives FF, CC, 88, 44,
    // repeated for every pixel.
    const uint8_t argb[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    for (Int32 i = 0; i < width * height; ++i)
        std::memcpy(pixels + i * 4, argb, 4);
    return GX::Image(map.get()).WriteToFile(target, FTM::PngType);
}

GSErrCode RenderToFile(HostApiContext, const HostRenderRecord* record, void*) {
    GS::UniString path;
    if (record != nullptr && record->target != nullptr)
        record->target->ToPath(&path);
    // A missing record or target counts as a failure, just as failRender does.
    bool fails = Host::Current().failRender || record == nullptr || record->target == nullptr;
    // The journal line is written before the answer, so failures are recorded as well, ending in "
    // -> error".
    journal::Append("host", "RenderToFile " + (record ? std::to_string(record->kind) : "") + " " +
                                path.ToCStr() + " " + (record ? std::to_string(record->format) : "") +
                                (fails ? " -> error" : ""));
    // The target is used only when fails is false, which already rules out a null record or
    // target.
    return fails ? HostErrGeneral : WriteRenderedImage(*record->target);
}

} // namespace

void InstallImageSlots(HostApiTable& table) {
    FillSlot<&RenderToFile>(table, HostApiSlot::RenderToFile, "RenderToFile");
}

} // namespace hostsim
