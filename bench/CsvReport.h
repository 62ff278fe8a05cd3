#pragma once
// The one machine-readable form of every benchmark's figures: CSV rows of
//   bench,case,live,mean_ms,p99_ms,allocs_per_frame
// appended to the file named by `--csv FILE`, so one report run collects every program's rows in
// one file. A figure a case does not have is left empty. Programs on the benchmark library use
// VOLTWING_BENCHMARK_MAIN() in place of BENCHMARK_MAIN(); others write rows themselves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace voltwing::bench {

inline constexpr const char* kCsvHeader = "bench,case,live,mean_ms,p99_ms,allocs_per_frame";

// One row; NaN marks a figure the case does not have.
struct CsvRow {
    std::string bench;
    std::string name;
    double live = NAN;
    double meanMs = NAN;
    double p99Ms = NAN;
    double allocsPerFrame = NAN;
};

class CsvReport {
public:
    // Opens `path` for appending; the header goes first into a new or empty file. Answers false
    // (and says why on stderr) when the file cannot be written.
    bool Open(const std::string& path) {
        out_.open(path, std::ios::app);
        if (!out_) {
            std::fprintf(stderr, "cannot write the CSV file '%s': %s\n", path.c_str(),
                         std::strerror(errno));
            return false;
        }
        out_.seekp(0, std::ios::end);
        if (out_.tellp() == 0) out_ << kCsvHeader << '\n';
        return true;
    }
    bool open() const { return out_.is_open(); }

    void Write(const CsvRow& row) {
        if (!out_.is_open()) return;
        out_ << Field(row.bench) << ',' << Field(row.name) << ',' << Number(row.live) << ','
             << Number(row.meanMs) << ',' << Number(row.p99Ms) << ',' << Number(row.allocsPerFrame)
             << '\n';
        out_.flush();
    }

private:
    // Quoted when it holds a comma or a quote, with quotes doubled.
    static std::string Field(std::string_view text) {
        if (text.find_first_of(",\"\n") == std::string_view::npos) return std::string(text);
        std::string quoted = "\"";
        for (char c : text) {
            if (c == '"') quoted += '"';
            quoted += c;
        }
        return quoted + '"';
    }
    static std::string Number(double value) {
        if (std::isnan(value)) return {};
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        return text;
    }

    std::ofstream out_;
};

// Removes `--csv FILE` or `--csv=FILE` from the arguments. Answers the file, or nothing when the
// flag is absent; a flag without a file is reported on stderr and answers an empty string.
inline std::optional<std::string> TakeCsvFlag(int& argc, char** argv) {
    std::optional<std::string> path;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--csv") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "--csv needs a file name\n");
                path = std::string();
            } else {
                path = std::string(argv[++i]);
            }
        } else if (arg.starts_with("--csv=")) {
            path = std::string(arg.substr(6));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return path;
}

// The program's name without its folder: the `bench` column.
inline std::string ProgramName(const char* argv0) {
    const std::string_view path = argv0;
    const size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The console table as usual, and every run as a CSV row. A run's `live` is its counter named
// "live" or starting "live " (the first), its mean and p99 the counters "mean ms" and "p99 ms"
// where it reports them (else the mean is the wall time an iteration), and its allocations the
// counter starting "allocs".
class CsvTeeReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the library's own reporter does by default.
    CsvTeeReporter(CsvReport& csv, std::string bench)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular),
          csv_(csv),
          bench_(std::move(bench)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type == Run::RT_Aggregate) continue;
            CsvRow row;
            row.bench = bench_;
            row.name = run.benchmark_name();
            for (const auto& [name, counter] : run.counters) {
                const double value = counter.value;
                const std::string_view n = name;
                if (std::isnan(row.live) && (n == "live" || n.starts_with("live "))) {
                    row.live = value;
                } else if (n == "mean ms") {
                    row.meanMs = value;
                } else if (n == "p99 ms") {
                    row.p99Ms = value;
                } else if (std::isnan(row.allocsPerFrame) && n.starts_with("allocs")) {
                    row.allocsPerFrame = value;
                }
            }
            if (std::isnan(row.meanMs)) {
                row.meanMs = run.GetAdjustedRealTime() /
                             benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            }
            csv_.Write(row);
        }
    }

private:
    CsvReport& csv_;
    std::string bench_;
};

// The benchmark library's main with `--csv FILE` added.
inline int RunBenchmarks(int argc, char** argv) {
    const std::string bench = ProgramName(argv[0]);
    const std::optional<std::string> path = TakeCsvFlag(argc, argv);
    CsvReport csv;
    if (path && (path->empty() || !csv.Open(*path))) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CsvTeeReporter reporter(csv, bench);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace voltwing::bench

#define VOLTWING_BENCHMARK_MAIN()                          \
    int main(int argc, char** argv) {                      \
        return voltwing::bench::RunBenchmarks(argc, argv); \
    }                                                      \
    int main(int, char**)
