#pragma once
// The once and live sync modes and the host handlers that drive live passes.

void SetOnceMode(bool on);
void SetLiveMode(bool on);
// Install (on) or remove (off) the host's element callbacks, change hook and attribute
// handlers.
void InstallElementHandlers(bool on);
void InstallChangeHook(bool on);
void EnableAttributeHandlers(bool on);

// Hands the live link what it changes here when it ends syncing by itself.
void InstallLinkHooks();
