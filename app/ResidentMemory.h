#pragma once
// How much memory the process holds, for the soak figures of long headless runs.
#include <optional>

namespace voltwing::app {

// Resident memory in megabytes (2^20 bytes): the resident set natively, the WebAssembly heap in
// the browser (which only grows, as its pages stay the page's). Null when it cannot be read.
std::optional<double> ResidentMegabytes();

}  // namespace voltwing::app
