#pragma once
// COM's GUID maker, with GUIDs and failures that tests hand in.
#include "win/hresult.h"

#include <cstdint>
#include <functional>

namespace win {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// A random GUID, whatever source is set; callers keep to one thread at a time.
HRESULT RandomGuid(GUID* guid);
// A fresh random GUID, or what the test's source answers.
HRESULT CoCreateGuid(GUID* guid);
// Replaces the GUID maker; an empty function restores the random one.
void SetGuidSource(std::function<HRESULT(GUID*)> source);

} // namespace win
