/*
 * Every flag starts false except UpdatePromptPending; no live link exists until the first pass.
 */
#include "addon/sync_state.h"

std::atomic<bool> SyncStarted{false};
std::atomic<bool> OnceMode{false};
std::atomic<bool> LiveMode{false};
std::atomic<bool> ViewSyncOn{false};
std::atomic<bool> UpdatePromptPending{true};
std::unique_ptr<DirectLinker> GlobalDirectLinker;
