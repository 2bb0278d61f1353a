#pragma once
// Process attach and detach of the add-on library, and what they keep.
#include "RS.hpp"
#include "win/module.h"

#include <cstdint>
#include <string>

int DllMain(win::HINSTANCE instance, uint32_t reason, void* reserved);

// The add-on library's own path; empty when it did not fit the path buffer.
std::u16string OwnLibraryPath();
