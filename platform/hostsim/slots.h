#pragma once
// The simulated host's slot groups kept outside host.cpp; Host's constructor installs them.
#include "HostAddOn.hpp"
#include "HostContract.hpp"

#include <algorithm>
#include <string_view>

namespace hostsim {

// Copies `text` to `at` and answers its end: the log lines of the calls the add-on makes for
// every element are put together on the stack.
inline char* Put(char* at, std::string_view text) {
    return std::copy(text.begin(), text.end(), at);
}

// Every slot first checks that the add-on calls it as the host allows: on the UI thread, while
// no other thread reads the model.
template <auto Fn> struct CheckedSlot;
template <class R, class... A, R (*Fn)(A...)> struct CheckedSlot<Fn> {
    static inline const char* name = nullptr;
    static R Call(A... args) {
        host_contract::CheckUiCall(name);
        return Fn(args...);
    }
};

template <auto Fn> void FillSlot(HostApiTable& table, int slot, const char* name) {
    CheckedSlot<Fn>::name = name;
    table.slots[slot] = reinterpret_cast<void*>(&CheckedSlot<Fn>::Call);
}

void InstallElementSlots(HostApiTable& table);
// Camera elements: the element list, and element records that know cameras (installed
// over the element slots).
void InstallCameraSlots(HostApiTable& table);
void InstallImageSlots(HostApiTable& table);
// Element callbacks, the change hook, event handlers and the rebuild.
void InstallEventSlots(HostApiTable& table);

// The host's notifications of edits (events.cpp), each journaled and sent only when the add-on
// installed what receives it.
void NotifyElementEvent(APIElementEventHandlerProc handler, int32_t code, const GS::Guid& guid);
void NotifyChangeHook(int32_t kind);
enum class AttributeEventKind { Attribute, Folder };
void NotifyAttributeHandlers(AttributeEventKind kind, const GS::Array<GS::Guid>& guids);

} // namespace hostsim
