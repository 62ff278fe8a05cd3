/*
 * Reads the resident page count from Linux's /proc and scales it by the page size.
 */
#include <unistd.h>

#include <fstream>

#include "app/ResidentMemory.h"

namespace voltwing::app {

std::optional<double> ResidentMegabytes() {
    // statm: total and resident size, in pages.
    std::ifstream statm("/proc/self/statm");
    long long total = 0;
    long long resident = 0;
    if (!(statm >> total >> resident)) return std::nullopt;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return std::nullopt;
    // For example, 25600 pages of 4096 bytes give 100 megabytes.
    return static_cast<double>(resident) * static_cast<double>(page) / (1024.0 * 1024.0);
}

}  // namespace voltwing::app
