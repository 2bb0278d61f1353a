#pragma once
// The simulated host's slot groups kept outside host.cpp; Host's constructor installs them.
#include "HostAddOn.hpp"

namespace hostsim {

template <class Fn> void FillSlot(HostApiTable& table, int slot, Fn fn) {
    table.slots[slot] = reinterpret_cast<void*>(fn);
}

void InstallElementSlots(HostApiTable& table);
// Camera elements: the element list, and element records that know cameras (installed
// over the element slots).
void InstallCameraSlots(HostApiTable& table);
void InstallImageSlots(HostApiTable& table);
// Element observation (see project_events.h).
void InstallProjectEventSlots(HostApiTable& table);

} // namespace hostsim
