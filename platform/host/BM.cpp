/*
 * Allocates memory blocks with calloc, storing each block's size in a header just before the
 * pointer it hands out, and counts the blocks still alive. A handle is a separately allocated
 * pointer to such a block. The kill functions free the block and null the caller's variable, so a
 * second kill does nothing.
 */
#include "BM.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<int> liveBlocks{0};

// The block's size sits in front of its bytes, as the host's blocks keep theirs.
struct BlockHeader {
    size_t size;
    alignas(std::max_align_t) char bytes[1];
};
// The bytes member is aligned to max_align_t, so the returned pointer keeps calloc's alignment.
constexpr size_t kHeaderSize = offsetof(BlockHeader, bytes);

BlockHeader* HeaderOf(GSPtr ptr) {
    return reinterpret_cast<BlockHeader*>(ptr - kHeaderSize);
}

} // namespace

GSPtr BMAllocatePtr(size_t size) {
    // A size of 0 still allocates one byte, so the pointer is not null, but the header records 0.
    auto* header = static_cast<BlockHeader*>(std::calloc(1, kHeaderSize + (size ? size : 1)));
    if (header == nullptr)
        return nullptr;
    header->size = size;
    ++liveBlocks;
    return header->bytes;
}

size_t BMGetPtrSize(GSPtr ptr) {
    return ptr ? HeaderOf(ptr)->size : 0;
}

void BMKillPtr(GSPtr* ptr) {
    if (ptr == nullptr || *ptr == nullptr)
        return;
    std::free(HeaderOf(*ptr));
    *ptr = nullptr;
    --liveBlocks;
}

GSHandle BMAllocateHandle(size_t size) {
    GSPtr block = BMAllocatePtr(size);
    if (block == nullptr)
        return nullptr;
    auto* handle = new (std::nothrow) GSPtr(block);
    // If the handle cannot be allocated, the block is freed again, so liveBlocks stays balanced.
    if (handle == nullptr)
        BMKillPtr(&block);
    return handle;
}

void BMKillHandle(GSHandle* handle) {
    if (handle == nullptr || *handle == nullptr)
        return;
    BMKillPtr(*handle);
    delete *handle;
    *handle = nullptr;
}

int BMLiveBlocks() {
    return liveBlocks;
}
