/*
 * Drives the command line in-process and checks its exit status, standard output and standard
 * error separately: 0 for success, 1 for a run that could not do what was asked, 2 with a usage
 * text for a bad invocation. Most headless checks read the single JSON line a run prints, and the
 * seed test compares the digests in it. A small scene registered during static initialisation
 * gives those runs something cheap whose outcome depends on the seed. The windowed tests hide the
 * display variables while they run, so they take the same path on a desktop as on a server.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <unistd.h>

#include "app/Cli.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "tests/app/CliRunner.h"

namespace {

using namespace engine;

// Moves on the gameplay generator every frame, so the final scene depends on the seed.
class Drifter : public Behaviour {
public:
    // Both drifters draw from the one gameplay generator, so the result depends on the order of
    // the draws as well as the seed. The offset is scaled by the frame time: at 0.1 s a frame, x
    // moves by at most 0.1 either way.
    void Update() override {
        Vector3 p = transform()->position();
        p.x += Random::Range(-1.0f, 1.0f) * Time::deltaTime();
        transform()->SetPosition(p);
    }
};

// The lambda runs while the program's statics are initialised, so the scene's name is known before
// a test passes it to --scene. The bool only gives that call somewhere to happen.
const bool sceneRegistered = [] {
    SceneManager::RegisterScene("CliTestScene", [] {
        // Root, Child and Other are the three objects the first test counts, so adding one here
        // means changing that number. One drifter sits under a parent and one at the top level.
        GameObject* root = GameObject::Create("Root");
        GameObject::Create("Child", root->transform())->AddComponent<Drifter>();
        GameObject::Create("Other")->AddComponent<Drifter>();
    });
    return true;
}();

using voltwing::testing::CliRun;
using voltwing::testing::Reproducible;
using voltwing::testing::RunVoltwing;

// The first newline must also be the last character, which rules out a second line as well as an
// unfinished one. Empty text gets past that check, both sides being npos, and is stopped by the
// parse, which throws.
nlohmann::ordered_json ParseSingleLine(const std::string& out) {
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "expected one line: " << out;
    return nlohmann::ordered_json::parse(out);
}

TEST(CliHeadless, PrintsOneJsonObjectDescribingTheRun) {
    ASSERT_TRUE(sceneRegistered);
    CliRun run = RunVoltwing(
        {"--headless", "--frames", "30", "--seed", "7", "--dt", "0.1", "--scene", "CliTestScene"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto json = ParseSingleLine(run.out);
    EXPECT_EQ(json["frames"], 30);
    // 30 frames of 0.1 s make 3 s; the tolerance is there because 0.1 has no exact binary value.
    EXPECT_NEAR(json["seconds"].get<double>(), 3.0, 1e-4);
    EXPECT_EQ(json["seed"], 7);
    EXPECT_EQ(json["scene"], "CliTestScene");
    EXPECT_EQ(json["objects"], 3);
    // Only the digest's type is checked, so a change to what goes into it does not break this
    // test; the seed test below compares its values.
    EXPECT_TRUE(json["digest"].is_string());
}

TEST(CliHeadless, StartsInTheRegisteredStartSceneByDefault) {
    CliRun run = RunVoltwing({"--headless", "--frames", "5", "--seed", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto json = ParseSingleLine(run.out);
    // Compared with the registered name rather than a literal, so choosing another start scene
    // needs no change here.
    EXPECT_EQ(json["scene"], SceneManager::StartScene());
    EXPECT_EQ(json["frames"], 5);
}

TEST(CliHeadless, SameSeedGivesTheSameResultAndAnotherSeedDiffers) {
    // --seed comes last so that withSeed can complete the arguments by appending its value.
    std::vector<std::string> base = {"--headless", "--frames",     "120",
                                     "--scene",    "CliTestScene", "--seed"};
    auto withSeed = [&](const char* seed) {
        auto args = base;
        args.push_back(seed);
        return RunVoltwing(args);
    };
    CliRun first = withSeed("42");
    CliRun again = withSeed("42");
    CliRun other = withSeed("43");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(Reproducible(first.out), Reproducible(again.out));
    // Only the digests are compared here: the whole outputs would differ through their seed field
    // even if the two scenes ended alike.
    EXPECT_NE(ParseSingleLine(first.out)["digest"], ParseSingleLine(other.out)["digest"]);
}

TEST(CliHeadless, ReportFileHoldsTheSameJson) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto dir =
        std::filesystem::temp_directory_path() / ("voltwing_cli_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "report.json").string();
    CliRun run = RunVoltwing({"--headless", "--frames", "3", "--seed", "5", "--report", path});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Byte for byte, the closing newline included.
    EXPECT_EQ(text, run.out);

    // A report that cannot be written fails before the run, with a message naming the file.
    std::string bad = (dir / "missing" / "report.json").string();
    CliRun failed = RunVoltwing({"--headless", "--frames", "3", "--report", bad});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.empty());
    EXPECT_NE(failed.err.find(bad), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(CliUsage, BadInvocationsExitWithStatusTwoAndUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Each case pairs the arguments with text that standard error must contain. 4294967296 is
    // 2^32, the first value past 32 unsigned bits, and 2147483648 is 2^31, the first past a signed
    // 32-bit count. 1e9 seconds at 1e-10 seconds a frame come to 1e19 frames, so that case looks
    // for the computed count instead of an option's name.
    const Case cases[] = {
        {{"--no-such-option"}, "--no-such-option"},
        {{"--headless", "--frames", "-1"}, "--frames"},
        {{"--headless", "--frames", "ten"}, "--frames"},
        {{"--headless", "--frames", "010x"}, "--frames"},
        {{"--headless", "--seed", "-1"}, "--seed"},
        {{"--headless", "--seed", "4294967296"}, "--seed"},
        {{"--headless", "--dt", "0"}, "--dt"},
        {{"--headless", "--dt", "nan"}, "--dt"},
        {{"--headless", "--dt", "1e-300"}, "--dt"},  // a double above 0, but 0 as a float
        {{"--headless", "--dt", "1e-40"}, "--dt"},   // a subnormal float
        {{"--headless", "--dt", "1.5"}, "--dt"},
        {{"--headless", "--scene", "NoSuchScene"}, "NoSuchScene"},
        {{"--headless", "stray"}, "stray"},
        // Not a number of seconds at all, rather than none.
        {{"--headless", "--seconds", ""}, "--seconds"},
        {{"--headless", "--seconds", "5s"}, "--seconds"},
        // Frame counts the world cannot count to, however they are asked for.
        {{"--headless", "--dt", "1e-10", "--seconds", "1e9"}, "1e+19 frames"},
        {{"--headless", "--frames", "2147483648"}, "--frames"},
        // Collector URLs no request can be made to.
        {{"--headless", "--analytics-url", "http://"}, "--analytics-url"},
        {{"--headless", "--analytics-url", "http://a b/"}, "http://a%20b/"},
        {{"--headless", "--analytics-url", "http://host:port/"}, "--analytics-url"},
        // Options of the other commands that do not fit what was asked.
        {{"http", "get", "http://127.0.0.1:1/", "--body", "body.json"}, "--body"},
        {{"http", "get", ""}, "url"},
        {{"http", "post", "no-scheme/x"}, "no-scheme/x"},
        {{"maps", ""}, "DIR_OR_URL"},
    };
    for (const Case& c : cases) {
        CliRun run = RunVoltwing(c.args);
        // The last argument labels a failure; it is blank for the cases that end in an empty
        // string.
        std::string shown = c.args.back();
        EXPECT_EQ(run.status, 2) << shown;
        // Nothing may reach standard output, or a script reading results from it would take the
        // usage text for one.
        EXPECT_TRUE(run.out.empty()) << shown << ": " << run.out;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << shown << ": " << run.err;
        EXPECT_NE(run.err.find("Usage"), std::string::npos) << shown << ": " << run.err;
    }
}

// Standard output that takes nothing, as a full disk does.
class RefusingBuffer : public std::streambuf {
protected:
    // An ostream sends single characters through overflow and strings through xsputn, so both must
    // refuse. Returning eof, or fewer characters than were offered, puts the stream in a failed
    // state that the caller can test.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(CliOutput, AResultThatCannotBeWrittenIsAFailureSaidOnStandardError) {
    const std::string report = std::filesystem::temp_directory_path() /
                               ("voltwing-cli-report-" + std::to_string(::getpid()) + ".json");
    const std::vector<std::vector<std::string>> cases = {
        {"--headless", "--frames", "2", "--seed", "1", "--scene", "CliTestScene", "--report",
         report},
        {"maps"},  // the shipped maps
    };
    for (const auto& c : cases) {
        // RunCli is called directly because RunVoltwing collects output in a string stream, which
        // would accept it. The pointers refer to the strings in c, which outlive the call.
        std::vector<const char*> argv = {"voltwing"};
        for (const auto& a : c) argv.push_back(a.c_str());
        RefusingBuffer refusing;
        std::ostream out(&refusing);
        std::ostringstream err;
        const int status =
            voltwing::app::RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
        // 1 and not 2: the arguments were fine, it is the writing that failed.
        EXPECT_EQ(status, 1) << c[0];
        EXPECT_NE(err.str().find("cannot write the"), std::string::npos) << c[0] << err.str();
        EXPECT_NE(err.str().find("to standard output"), std::string::npos) << c[0] << err.str();
    }
    // The report file still holds the whole result, not the empty file opened before the run.
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ParseSingleLine(text)["frames"], 2) << text;
    std::filesystem::remove(report);
}

TEST(CliUsage, AnUnknownCommandNamesTheCommandsAndShowsTheShortUsage) {
    CliRun run = RunVoltwing({"foo"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The whole list is matched, so adding or renaming a command means changing this text.
    EXPECT_NE(run.err.find("unknown command 'foo'; the commands are collect, http, maps, report"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Usage: voltwing [OPTIONS]"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("voltwing --help"), std::string::npos) << run.err;
    // The short usage, not every option of the default command.
    EXPECT_EQ(run.err.find("--screenshot"), std::string::npos) << run.err;

    // A known command's own mistakes still get that command's help.
    CliRun extra = RunVoltwing({"maps", "a", "b"});
    // Still status 2, as for other bad arguments, since maps is given one argument too many.
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.err.find("unknown command"), std::string::npos) << extra.err;
}

TEST(CliUsage, DecimalSeedsAreNotReadAsOctal) {
    CliRun run = RunVoltwing({"--headless", "--frames", "1", "--seed", "010"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Read as octal, 010 would be 8.
    EXPECT_EQ(ParseSingleLine(run.out)["seed"], 10);
}

TEST(CliUsage, HelpSucceeds) {
    CliRun run = RunVoltwing({"--help"});
    EXPECT_EQ(run.status, 0);
    // Help that was asked for is a result and goes to standard output, unlike the usage shown
    // after a mistake.
    EXPECT_NE(run.out.find("--headless"), std::string::npos);
}

// Until the OpenGL ES backend lands, windowed play must say so instead of silently exiting.
// Hides the display from the process while it lives.
class NoDisplay {
public:
    // Each value is copied before unsetenv, after which the pointer from getenv may no longer be
    // valid. A variable that was not set is kept as an empty string, which tells the destructor to
    // leave it unset.
    NoDisplay() {
        for (Saved& v : saved_) {
            const char* value = std::getenv(v.name);
            v.value = value ? value : "";
            unsetenv(v.name);
        }
    }
    // Being a destructor, this also runs when a failed ASSERT or a GTEST_SKIP returns from the
    // test early.
    ~NoDisplay() {
        for (const Saved& v : saved_) {
            if (!v.value.empty()) setenv(v.name, v.value.c_str(), 1);
        }
    }
    // A copy would put the variables back when it died, while the first object was still meant to
    // hide them.
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;

private:
    struct Saved {
        const char* name;
        std::string value;
    };
    // X11 and Wayland each have their own variable, and either could lead to a window.
    Saved saved_[2] = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}};
};

// Without a display there is no window: a clear message that points at headless runs.
TEST(CliWindowed, WithoutADisplayFailsWithAClearMessage) {
    NoDisplay noDisplay;
    CliRun run = RunVoltwing({"--frames", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
}

// Where no window can be opened a capture still renders, off screen, at the size asked for.
TEST(CliWindowed, WithoutADisplayAScreenshotIsRenderedOffScreen) {
    NoDisplay noDisplay;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("voltwing-offscreen-" + std::to_string(getpid()) + ".png"))
                                 .string();
    CliRun run = RunVoltwing({"--screenshot", path, "--frames", "3", "--scene", "CliTestScene",
                              "--width", "72", "--height", "40"});
    // Tested before the status, because a machine without any usable GL fails the run for a reason
    // this test is not about.
    if (run.err.find("nor draw off screen") != std::string::npos) GTEST_SKIP() << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("off screen"), std::string::npos) << run.out;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << path;
    stbi_image_free(pixels);
    std::filesystem::remove(path);
    // The sizes are checked after the image is freed and the file removed, so a mismatch leaves
    // neither behind.
    EXPECT_EQ(w, 72);
    EXPECT_EQ(h, 40);
}

// A sample count past what the GL gives draws with the most it has, and says so once.
TEST(CliWindowed, AnAntiAliasingCountTheGlLacksFallsBackWithOneLogLine) {
    NoDisplay noDisplay;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("voltwing-msaa-" + std::to_string(getpid()) + ".png"))
                                 .string();
    auto log = std::make_shared<engine::MemoryLogSink>();
    // The sinks are global to the process, so they are saved here and put back right after the
    // run, before a check or skip can leave the test.
    const auto sinks = engine::Debug::Sinks();
    engine::Debug::AddSink(log);
    // 1024 passes the option's own check, which refuses 1025 in the test below, and so gets as far
    // as the GL.
    CliRun run = RunVoltwing({"--screenshot", path, "--frames", "2", "--scene", "CliTestScene",
                              "--width", "64", "--height", "40", "--msaa", "1024"});
    engine::Debug::SetSinks(sinks);
    if (run.err.find("nor draw off screen") != std::string::npos) GTEST_SKIP() << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    std::filesystem::remove(path);
    // Each line that mentions anti-aliasing adds 1, so a message repeated every frame would show
    // up as 2 over the two frames.
    size_t lines = 0;
    for (const auto& line : log->Lines())
        lines += line.text.find("Anti-aliasing") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    EXPECT_TRUE(log->Contains("1024 samples asked"));
}

TEST(CliWindowed, ScreenshotOptionsAreCheckedBeforeAnyRun) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Arguments wrong in themselves give 2, while a well-formed path into a folder that does not
    // exist gives 1. 16385 is one more than 2^14, and 0x40 shows that sizes are read as decimal
    // only.
    const std::vector<Case> cases = {
        {{"--headless", "--screenshot", "/tmp/x.png"}, 2},  // screenshots need a window
        {{"--frames", "0", "--screenshot", "/tmp/x.png"}, 2},
        {{"--screenshot", "/nonexistent-folder/shot.png", "--frames", "1"}, 1},
        {{"--width", "0", "--screenshot", "/tmp/x.png"}, 2},
        {{"--height", "16385", "--screenshot", "/tmp/x.png"}, 2},
        {{"--width", "0x40", "--screenshot", "/tmp/x.png"}, 2},
        {{"--msaa", "-1", "--screenshot", "/tmp/x.png"}, 2},
        {{"--msaa", "four", "--screenshot", "/tmp/x.png"}, 2},
        {{"--msaa", "1025", "--screenshot", "/tmp/x.png"}, 2},
    };
    for (const auto& c : cases) {
        CliRun run = RunVoltwing(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << run.err;
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
