#pragma once
// The process-wide sync state: whether syncing runs, its mode, whether the view is
// followed, and the live link of the running sync.
#include "link/direct_linker.h"

#include <atomic>
#include <memory>

extern std::atomic<bool> SyncStarted;
extern std::atomic<bool> OnceMode;
extern std::atomic<bool> LiveMode;
extern std::atomic<bool> ViewSyncOn;
extern std::atomic<bool> UpdatePromptPending;
extern std::unique_ptr<DirectLinker> GlobalDirectLinker;
