#pragma once
// What the live link changes in the controller above it when it ends syncing by itself,
// and the statistics it reports. The controller hands these over at start-up; an empty
// hook does nothing.
#include <cstdint>

struct LinkHooks {
    void (*setOnceMode)(bool on) = nullptr;
    void (*setLiveMode)(bool on) = nullptr;
    void (*installElementHandlers)(bool on) = nullptr;
    void (*installChangeHook)(bool on) = nullptr;
    void (*enableAttributeHandlers)(bool on) = nullptr;
    void (*recordMeshCount)(int32_t elementCount) = nullptr;
};

void SetLinkHooks(const LinkHooks& hooks);
const LinkHooks& GetLinkHooks();

// Calls the hook when it is set.
template <class... A> void CallLinkHook(void (*LinkHooks::*hook)(A...), A... args) {
    if (auto fn = GetLinkHooks().*hook)
        fn(args...);
}
