// Element records, memos and the selection, read from the project's model.
#include "ModelerAPIData.hpp"
#include "hostsim/host.h"
#include "slots.h"
#include "win/journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <iterator>

namespace hostsim {
namespace {

namespace MD = ModelerAPI::Data;

// Memos handed out by GetElementMemo and not yet given back through DisposeElementMemo.
// Host::LiveMemos reports it, so a count above zero once an add-on is done means it kept a memo.
std::atomic<int> liveMemos{0};

// Asked for every element in every sync pass, mostly in the model's order. When the index
// holds every element (their GUIDs are unique), the element after the one found last is tried
// before the index is read in place; no model handle is made for the call.
const MD::Element* FindElement(const GS::Guid& guid) {
    const auto& model = Host::Current().model;
    if (!model)
        return nullptr;
    const auto& elements = model->elements;
    // When the index and the list differ in size, the index cannot be trusted for the fast path.
    // The lookup then goes through MD::ElementIndex, which numbers elements from 1, so zero or
    // less means not found.
    if (model->indexByGuid.size() != elements.size()) {
        const Int32 index = MD::ElementIndex(*model, guid);
        return index > 0 ? &elements[static_cast<size_t>(index) - 1] : nullptr;
    }
    // Per thread, the position just after the element found last. With elements A, B, C asked in
    // order, A is found through the index (its value 1), so next becomes 1. B then matches
    // elements[1] at once, and next becomes 2.
    thread_local size_t next = 0;
    if (next < elements.size() && elements[next].guid == guid)
        return &elements[next++];
    auto it = model->indexByGuid.find(guid);
    if (it == model->indexByGuid.end())
        return nullptr;
    // The index holds 1-based positions, so its value is at once one past the found element and
    // the 0-based position of the element after it.
    next = static_cast<size_t>(it->second);
    return &elements[next - 1];
}

// The number of records in one sub-element array, or 0 when the element has no such array.
Int32 RecordCount(const MD::Element& element, HostMemoArray array) {
    auto it = element.subElements.find(array);
    if (it == element.subElements.end())
        return 0;
    // A negative recordCount means no count was set, and the number of listed GUIDs is answered
    // instead.
    return it->second.recordCount >= 0 ? it->second.recordCount : static_cast<Int32>(it->second.guids.size());
}

void FillCounts(const MD::Element& element, HostElementRecord& record) {
    record.columnSegmentCount = RecordCount(element, HostMemoArray::ColumnSegments);
    record.beamSegmentCount = RecordCount(element, HostMemoArray::BeamSegments);
    record.stairPartCount = RecordCount(element, HostMemoArray::StairPart1);
    // The four curtain wall arrays are consecutive enumerators, so part i is CurtainWallPart1 + i.
    for (int i = 0; i < 4; ++i)
        record.curtainWallPartCounts[static_cast<size_t>(i)] = RecordCount(
            element, static_cast<HostMemoArray>(static_cast<int>(HostMemoArray::CurtainWallPart1) + i));
}

GSErrCode GetElement(HostApiContext, HostElementRecord* record) {
    if (record == nullptr)
        return HostErrGeneral;
    const MD::Element* element = FindElement(record->header.guid);
    // An element marked failRecordRead is found but answered as unreadable, the same as a missing
    // one.
    bool readable = element != nullptr && !element->failRecordRead;
    // Put together on the stack: the add-on reads a record for every element of every pass.
    char line[80];
    // Put and WriteText each return the position after what they wrote, so the text is built by
    // chaining them. The journal line is the span from line to at.
    char* at = record->header.guid.WriteText(Put(line, "GetElement "));
    at = Put(at, " -> ");
    at = readable ? std::to_chars(at, std::end(line), element->typeCode).ptr : Put(at, "error");
    journal::Append("host", std::string_view(line, static_cast<size_t>(at - line)));
    if (!readable)
        return HostErrGeneral;
    // Only the type, the layer and the counts are written. The rest of the caller's record, GUID
    // included, stays as the caller gave it.
    record->header.typeID = element->typeCode;
    record->header.layer = element->layer;
    FillCounts(*element, *record);
    return NoError;
}

// One host block of records of the array's size, each with its GUID in the header.
GSPtr RecordBlock(HostMemoArray array, const std::vector<GS::Guid>& guids) {
    const size_t recordSize = HostMemoRecordSize(array);
    // If the allocation fails, the loop does nothing and null is returned. Otherwise each record
    // gets a header holding only its GUID, copied to the record's start.
    GSPtr block = BMAllocatePtr(guids.size() * recordSize);
    for (size_t i = 0; block != nullptr && i < guids.size(); ++i) {
        API_Elem_Head head;
        head.guid = guids[i];
        std::memcpy(block + i * recordSize, &head, sizeof head);
    }
    return block;
}

GSErrCode GetElementMemo(HostApiContext, const GS::Guid* guid, HostElementMemo* memo, uint64_t mask) {
    if (memo == nullptr)
        return HostErrGeneral;
    *memo = HostElementMemo{};
    // The memo was reset just above, so a null GUID or an unknown element leaves every array and
    // the info string null.
    const MD::Element* element = guid ? FindElement(*guid) : nullptr;
    journal::Append("host", fmt::format("GetElementMemo {} {:#x}{}", guid ? guid->ToString() : "null", mask,
                                        element ? "" : " -> error"));
    if (element == nullptr)
        return HostErrGeneral;
    // Each sub-element array the element has fills the memo slot numbered by its enum value.
    // Arrays it lacks stay null.
    for (const auto& [array, parts] : element->subElements)
        memo->arrays[static_cast<size_t>(array)] = RecordBlock(array, parts.guids);
    // The title is copied into a new string that the memo owns. DisposeElementMemo deletes it, and
    // its presence is what marks the memo as counted in liveMemos.
    memo->elemInfoString = new GS::UniString(element->title);
    ++liveMemos;
    return NoError;
}

GSErrCode DisposeElementMemo(HostApiContext, HostElementMemo* memo) {
    if (memo == nullptr)
        return HostErrGeneral;
    journal::Append("host", "DisposeElementMemo");
    // Every slot is passed by address to BMKillPtr, including slots that GetElementMemo left null.
    for (GSPtr& array : memo->arrays)
        BMKillPtr(&array);
    // Counting down only when the info string is present keeps liveMemos from falling below zero.
    // A memo disposed twice, or one from a failed GetElementMemo, has it null.
    if (memo->elemInfoString != nullptr) {
        delete memo->elemInfoString;
        memo->elemInfoString = nullptr;
        --liveMemos;
    }
    return NoError;
}

GSErrCode GetSelection(HostApiContext, HostSelectionInfo* info, GS::Array<API_Neig>* selection,
                       bool onlyEditable, bool ignorePartial, int32_t planKind) {
    const Host& host = Host::Current();
    // The call is journaled before info is checked, so a call with a null info still appears in
    // the journal.
    journal::Append("host", fmt::format("GetSelection {} {} {} -> {}", onlyEditable, ignorePartial, planKind,
                                        host.selection.size()));
    if (info == nullptr)
        return HostErrGeneral;
    *info = HostSelectionInfo{};
    // selectionCountClaim, when set, is reported in place of the list's real size, so the count
    // and the list handed back may differ.
    info->selectedCount = host.selectionCountClaim.value_or(static_cast<int32_t>(host.selection.size()));
    info->marquee = BMAllocateHandle(16);
    if (selection != nullptr) {
        // The caller's array is cleared first, so it ends holding the host's selection in the
        // host's order.
        selection->Clear();
        for (const GS::Guid& guid : host.selection)
            selection->Push(API_Neig{1, guid});
    }
    return NoError;
}

// Layers are matched by their index field, not by their place in the list. No model or no match
// gives null.
const MD::Layer* FindLayer(Int32 index) {
    const auto& model = Host::Current().model;
    if (!model)
        return nullptr;
    for (const MD::Layer& layer : model->layers)
        if (layer.index == index)
            return &layer;
    return nullptr;
}

GSErrCode GetAttribute(HostApiContext, HostAttributeRecord* record) {
    if (record == nullptr)
        return HostErrGeneral;
    // Only records of the host's layer type are looked up; any other type is answered with
    // HostErrGeneral.
    const MD::Layer* layer =
        record->typeID == Host::Current().layerTypeCode ? FindLayer(record->index) : nullptr;
    // A layer marked deleted is still found, but it is answered as HostErrDeleted and its name is
    // not written.
    GSErrCode result = layer == nullptr ? HostErrGeneral : layer->deleted ? HostErrDeleted : NoError;
    std::string answer = result == NoError          ? layer->name.ToCStr()
                         : result == HostErrDeleted ? "deleted"
                                                    : "error";
    journal::Append("host", fmt::format("GetAttribute {} {} -> {}", record->typeID, record->index, answer));
    if (result == NoError && record->name != nullptr)
        *record->name = layer->name;
    return result;
}

} // namespace

void InstallElementSlots(HostApiTable& table) {
    FillSlot<&GetAttribute>(table, HostApiSlot::GetAttribute, "GetAttribute");
    FillSlot<&GetElement>(table, HostApiSlot::GetElement, "GetElement");
    FillSlot<&GetElementMemo>(table, HostApiSlot::GetElementMemo, "GetElementMemo");
    FillSlot<&DisposeElementMemo>(table, HostApiSlot::DisposeElementMemo, "DisposeElementMemo");
    FillSlot<&GetSelection>(table, HostApiSlot::GetSelection, "GetSelection");
}

int Host::LiveMemos() {
    return liveMemos;
}

} // namespace hostsim
