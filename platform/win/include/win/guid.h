#pragma once
// The Windows GUID generator (win/com.h) with the GUIDs a test hands in for the next calls.
#include "win/com.h"

#include <vector>

namespace win {

// The GUIDs the next calls give, in order; later calls give random ones again.
void SetNextGuids(const std::vector<GUID>& guids);
// The GUID maker fails (E_FAIL) once `calls` more GUIDs were made; -1 makes it succeed again.
void FailGuidsAfter(int calls);

} // namespace win
