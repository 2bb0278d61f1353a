#pragma once
// The parallel passes run on a thread pool whose library the host unloads together with
// the add-on. Its worker threads must have ended by then, or one of them wakes up in
// code that is no longer mapped and takes the host down.

// Takes a reference to the pool at start-up, so that the pool can be waited for later.
void HoldThreadPool();
// Waits until the pool's worker threads have ended. Called once, as the add-on unloads.
void ReleaseThreadPool();
