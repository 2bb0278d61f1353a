#pragma once
// The Windows GUID generator. Tests set the GUIDs it gives next.
#include <cstdint>
#include <vector>

namespace win {

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

using HRESULT = int32_t;

// S_OK and a fresh GUID: the next one a test set, else a random one.
HRESULT CoCreateGuid(GUID* guid);
// The GUIDs the next calls give, in order; later calls give random ones again.
void SetNextGuids(const std::vector<GUID>& guids);

} // namespace win
