#pragma once
// The host's memory manager: pointer blocks that know their size, and handles. Blocks the
// host hands over (memo arrays, selection handles) are released by the receiver here.
#include "GSRoot.hpp"

#include <cstddef>

using GSPtr = char*;
using GSHandle = char**;

// A zeroed block of `size` bytes; null when the memory cannot be had.
GSPtr BMAllocatePtr(size_t size);
// The block's allocated byte size; 0 for null.
size_t BMGetPtrSize(GSPtr ptr);
// Frees the block (null is ignored) and sets the pointer to null.
void BMKillPtr(GSPtr* ptr);
GSHandle BMAllocateHandle(size_t size);
void BMKillHandle(GSHandle* handle);

// Blocks and handles allocated and not yet killed: a leak check for tests.
int BMLiveBlocks();
