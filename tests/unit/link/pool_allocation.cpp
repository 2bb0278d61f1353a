// Memory that runs out on the pool's threads during a pass: every body of a parallel loop
// catches what it meets, so the pass ends with the error on the calling thread and the host
// goes on. Its own executable, since it replaces the allocation functions.
#include "unit/link/large_model_fixture.h"

#include "ModelerAPIData.hpp"

#include <tbb/global_control.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// While set, the next allocation of a pool thread that has read the model fails: one the add-on
// makes in a loop body, not one the pool makes for itself as a thread starts.
std::atomic<bool> failOffTheTestThread{false};
std::thread::id testThread;

void* Allocate(std::size_t size) {
    if (failOffTheTestThread.load(std::memory_order_relaxed) && std::this_thread::get_id() != testThread &&
        ModelerAPI::Data::ThreadHasReadModel() && failOffTheTestThread.exchange(false))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// Replaced too, so that every allocation and release here pairs malloc with free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

class PoolAllocation : public LargeModelFixture {
protected:
    // Fails one allocation of a pool thread within its life.
    struct Failing {
        Failing() {
            testThread = std::this_thread::get_id();
            failOffTheTestThread = true;
        }
        ~Failing() { failOffTheTestThread = false; }
    };
};

// First passes are made until one meets the failure on a pool thread (the calling thread may take
// every item of a pass itself); then a pass without it sends what the failed one left out.
TEST_F(PoolAllocation, AFailureOnAPoolThreadEndsThePassWithAnErrorNotTheProcess) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
    for (int count : {100, 6000}) {
        SCOPED_TRACE(count);
        auto data = LargeModel(count, {{10, 1}, {20, 5}, {30, 8}, {40, 6}, {50, 6}});
        bool failed = false;
        for (int attempt = 0; attempt < 20 && !failed; ++attempt) {
            linker.Reset();
            Failing failing;
            try {
                PassOver(3, data);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        EXPECT_TRUE(failed) << "no pool thread took an item";
        ASSERT_TRUE(PassOver(-2, data));
        for (int number : {40, 50})
            EXPECT_EQ(NodesNamed(TestGuidText(number)).size(), 1u) << number;
        EXPECT_EQ(LastTriangleCount(count >= 6000 ? "wall" : TestGuidText(10)), 4u);
    }
}

} // namespace
