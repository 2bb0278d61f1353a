#pragma once
// The COM result type and the two results the stand-ins answer.
#include <cstdint>

namespace win {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

} // namespace win
