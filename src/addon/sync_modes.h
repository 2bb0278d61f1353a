#pragma once
// The once and live sync modes and the host handlers that drive live passes.
#include "HostAddOn.hpp"

// The bodies of the Sync Once command (menu 32505) and of the switch between live and once
// mode (menu 32515), run for item 1.
void SyncOnceCommand();
void ToggleLiveModeCommand();

void SetOnceMode(bool on);
void SetLiveMode(bool on);
// Install (on) or remove (off) the host's element callbacks, change hook and attribute
// handlers (the last in the host-29 builds only).
void InstallElementHandlers(bool on);
void InstallChangeHook(bool on);
void EnableAttributeHandlers(bool on);
// All three, in that order.
void InstallHostHandlers(bool on);
// Register one attribute handler each; the host's answer.
GSErrCode RegisterAttributeHandler();
GSErrCode RegisterAttributeFolderHandler();

// The host's callbacks: a new or observed element's event, the change hook, and an
// attribute edit. Each starts a live pass where live mode wants one. Always 0.
GSErrCode OnElementEvent(const HostElementEvent* event);
GSErrCode OnChangeHook(const HostChangeHookRecord* record);
void OnAttributeEvent();

// Hands the live link what it changes here when it ends syncing by itself.
void InstallLinkHooks();
