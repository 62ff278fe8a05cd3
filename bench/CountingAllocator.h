#pragma once
// Replaces the global allocation functions to count every heap allocation in the process, so a
// benchmark can show what a frame, a step or a query allocates. Include from exactly one file of
// a benchmark program.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace voltwing::bench {
inline std::atomic<int64_t> allocations{0};

// While set, every allocation also calls AllocationWhileWatched: a debugger's breakpoint there
// shows who allocates in frames that should allocate nothing.
inline std::atomic<bool> watchAllocations{false};
[[gnu::noinline]] inline void AllocationWhileWatched() {
    asm volatile("");
}

// Counts from its construction; reported as allocations per benchmark iteration.
class AllocationsSince {
public:
    AllocationsSince() : start_(allocations.load()) {}
    benchmark::Counter PerIteration() const {
        return benchmark::Counter(static_cast<double>(allocations.load() - start_),
                                  benchmark::Counter::kAvgIterations);
    }

private:
    int64_t start_;
};
}  // namespace voltwing::bench

// g++ cannot see that these replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    voltwing::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (voltwing::bench::watchAllocations.load(std::memory_order_relaxed)) {
        voltwing::bench::AllocationWhileWatched();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
