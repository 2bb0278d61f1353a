#include "addon/sync_modes.h"

#include "addon/sync_state.h"
#include "link/link_hooks.h"

void SetOnceMode(bool on) {
    OnceMode.exchange(on);
}

void SetLiveMode(bool on) {
    LiveMode.exchange(on);
}

// The host's element, change and attribute events reach the add-on only once live passes
// are driven by them; until then there is nothing to install or remove.
void InstallElementHandlers(bool) {}
void InstallChangeHook(bool) {}
void EnableAttributeHandlers(bool) {}

void InstallLinkHooks() {
    LinkHooks hooks;
    hooks.setOnceMode = &SetOnceMode;
    hooks.setLiveMode = &SetLiveMode;
    hooks.installElementHandlers = &InstallElementHandlers;
    hooks.installChangeHook = &InstallChangeHook;
    hooks.enableAttributeHandlers = &EnableAttributeHandlers;
    SetLinkHooks(hooks);
}
