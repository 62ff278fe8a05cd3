// The portable maths as the browser build compiles it: runs the sweep of
// tests/engine/core/PortableMathSweep.h and fails unless every digest is the desktop build's.
// scripts/web-test.sh compiles it with em++ and runs it under Node.js.
#include <cinttypes>
#include <cstdio>

#include "tests/engine/core/PortableMathSweep.h"

int main() {
    int failures = 0;
    for (const auto& c : voltwing::math_sweep::kCases) {
        const uint64_t got = c.run();
        const bool same = got == c.expected;
        failures += same ? 0 : 1;
        std::printf("%-13s %016" PRIx64 "%s\n", c.name, got, same ? "" : "  (differs)");
    }
    if (failures > 0) {
        std::printf("%d of the sweeps differ from the desktop build's bits\n", failures);
        return 1;
    }
    return 0;
}
