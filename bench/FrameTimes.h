#pragma once
// Per-frame CPU times of a benchmark's measured frames, with their mean and 99th percentile.
// Thread CPU time: the machine may be shared, and waiting for a core is not the code's cost.
#include <algorithm>
#include <ctime>
#include <vector>

namespace voltwing::bench {

// This thread's CPU time in milliseconds.
inline double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

class FrameTimes {
public:
    // Reserve before measuring, so recording allocates nothing inside the measured frames.
    explicit FrameTimes(size_t frames) { ms_.reserve(frames); }

    void Add(double ms) { ms_.push_back(ms); }
    size_t size() const { return ms_.size(); }
    double mean() const {
        double sum = 0;
        for (double ms : ms_) sum += ms;
        return ms_.empty() ? 0 : sum / static_cast<double>(ms_.size());
    }
    // The frame time that 99 in 100 frames stay at or under.
    double p99() const {
        if (ms_.empty()) return 0;
        std::vector<double> sorted = ms_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }

private:
    std::vector<double> ms_;
};

}  // namespace voltwing::bench
