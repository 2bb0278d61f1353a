#pragma once
// Following the host's 3D view in the renderer.

// Stops the renderer's camera from following the current 3D view.
void DetachSightObserver();
