#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"
#include "app/ProgressLine.h"
#include "tests/app/CliRunner.h"
#include "tests/engine/platform/TempDir.h"

namespace {

using voltwing::app::ProgressLine;

// A progress line on a string, with a wall clock the test moves.
struct Watched {
    double wall = 100;
    std::ostringstream out;
    ProgressLine line{&out, [this] { return wall; }};
};

TEST(ProgressLine, ShowsAtOnceThenRewritesOneLineAboutOnceAWallSecondWithTheRunsFigures) {
    Watched w;
    w.line.Frame(0, 1, 40);
    const std::string opening = w.out.str();
    EXPECT_NE(opening.find("game time 0:00:00  level 1  objects 40"), std::string::npos) << opening;
    for (int i = 1; i < 59; ++i) w.line.Frame(i / 60.0, 1, 40);
    w.wall = 100.5;
    w.line.Frame(1, 1, 40);
    EXPECT_EQ(w.out.str(), opening) << "nothing more before a wall second has passed";
    w.wall = 101;
    w.line.Frame(3725.5, 7, 312);
    const std::string first = w.out.str().substr(opening.size());
    EXPECT_EQ(first.front(), '\r') << "the line is rewritten in place";
    EXPECT_NE(first.find("game time 1:02:05"), std::string::npos) << first;
    EXPECT_NE(first.find("level 7"), std::string::npos) << first;
    EXPECT_NE(first.find("objects 312"), std::string::npos) << first;
    EXPECT_NE(first.find("60 fps"), std::string::npos) << "60 frames in one wall second: " << first;
    EXPECT_EQ(first.find('\n'), std::string::npos);

    // Two wall seconds for 30 frames: the rate is over the time since the last line.
    for (int i = 0; i < 29; ++i) w.line.Frame(3726, 7, 312);
    w.wall = 103;
    w.line.Frame(3727, 8, 20);
    const std::string second = w.out.str().substr(opening.size() + first.size());
    EXPECT_NE(second.find("15 fps"), std::string::npos) << second;
    EXPECT_NE(second.find("level 8"), std::string::npos) << second;

    w.line.Finish();
    EXPECT_EQ(w.out.str().back(), '\n') << "what follows starts on its own line";
    const std::string ended = w.out.str();
    w.wall = 200;
    w.line.Frame(4000, 9, 1);
    w.line.Finish();
    EXPECT_EQ(w.out.str(), ended) << "nothing after the line was ended";
}

TEST(ProgressLine, ARunOfNoFramesEndsWithoutALine) {
    Watched w;
    w.line.Finish();
    EXPECT_EQ(w.out.str(), "");
}

// Long enough in a sanitized build to pass a wall second or two.
std::vector<std::string> LongRun(const engine::test::TempDir& dir) {
    return {"voltwing", "--headless", "--autoplay",  "--seconds",        "12",
            "--seed",   "3",          "--analytics", dir.File("a.jsonl")};
}

bool HasProgress(const std::string& err) {
    return err.find('\r') != std::string::npos || err.find(" fps") != std::string::npos;
}

TEST(ProgressLine, AWatchedHeadlessRunShowsItsProgressOnStandardError) {
    engine::test::TempDir dir;
    std::vector<std::string> args = LongRun(dir);
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    ASSERT_EQ(voltwing::app::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, true), 0)
        << err.str();
    EXPECT_TRUE(HasProgress(err.str())) << err.str();
    EXPECT_EQ(err.str().back(), '\n');
    EXPECT_FALSE(HasProgress(out.str())) << "the result stays clean for scripts";
}

// The real command line decides by its standard error: into a file (not a terminal) a headless
// run writes its result to standard output and no progress to standard error.
TEST(ProgressLine, AHeadlessRunWhoseStandardErrorIsNoTerminalShowsNoProgress) {
    engine::test::TempDir dir;
    const std::string errPath = dir.File("stderr.txt");
    const std::string outPath = dir.File("stdout.txt");
    std::fflush(stderr);
    std::fflush(stdout);
    const int savedErr = ::dup(STDERR_FILENO);
    const int savedOut = ::dup(STDOUT_FILENO);
    ASSERT_TRUE(std::freopen(errPath.c_str(), "w", stderr));
    ASSERT_TRUE(std::freopen(outPath.c_str(), "w", stdout));
    std::vector<std::string> args = {"voltwing",  "--headless",  "--autoplay",
                                     "--seconds", "2",           "--seed",
                                     "3",         "--analytics", dir.File("a.jsonl")};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    const int status = voltwing::app::RunCli(static_cast<int>(argv.size()), argv.data());
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stderr);
    std::fflush(stdout);
    ::dup2(savedErr, STDERR_FILENO);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedErr);
    ::close(savedOut);

    EXPECT_EQ(status, 0);
    std::ifstream err(errPath);
    const std::string written(std::istreambuf_iterator<char>(err), {});
    EXPECT_FALSE(HasProgress(written)) << written;
    std::ifstream out(outPath);
    std::string result;
    std::getline(out, result);
    EXPECT_TRUE(nlohmann::ordered_json::parse(result).contains("frames")) << result;
}

// The memory and object figures of a retried run: resident memory is read, and the most objects
// seen is at least what the last frame holds. A single fight leaves memory out, so that a seed
// prints the same bytes every time.
TEST(SoakFigures, ARetriedRunReportsItsMemoryAndItsMostObjects) {
    engine::test::TempDir dir;
    auto run =
        voltwing::testing::RunVoltwing({"--headless", "--autoplay", "--retry", "--seconds", "70",
                                        "--seed", "4", "--analytics", dir.File("a.jsonl")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "a run into a string is not watched: no progress line";
    auto json = nlohmann::ordered_json::parse(run.out);
    ASSERT_TRUE(json["rss_mb_start"].is_number()) << json.dump();
    ASSERT_TRUE(json["rss_mb_end"].is_number()) << json.dump();
    EXPECT_GT(json["rss_mb_start"].get<double>(), 1);
    EXPECT_GE(json["max_objects"].get<int64_t>(), json["objects"].get<int64_t>());
    EXPECT_GT(json["max_objects"].get<int64_t>(), 0);
}

}  // namespace
