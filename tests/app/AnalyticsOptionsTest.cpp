#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/AnalyticsSetup.h"
#include "app/Cli.h"
#include "engine/core/Scene.h"
#include "engine/platform/Analytics.h"
#include "game/session/GameAnaly.h"
#include "tests/app/CliRunner.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RawHttpServer.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;

// Every headless run of this program writes its default analytics file somewhere temporary, never
// into the user's own state folder.
const engine::test::TempDir stateFolder;
// Initialised after stateFolder because both are in this file and it is defined later; moving it
// above would read a path not yet built. The last argument makes setenv replace a value the user
// already has.
const fs::path stateHome = [] {
    ::setenv("XDG_STATE_HOME", stateFolder.path().c_str(), 1);
    return fs::path(stateFolder.path());
}();

// Sends "GameOpen" before its first frame and a level start every frame after.
class Reporter : public Behaviour {
public:
    void Start() override { AnalyticsClient::Shared().NewDesignEvent("GameOpen", 1); }
    void Update() override {
        AnalyticsClient::Shared().NewProgressionEvent(ProgressionStatus::Start, "level1");
    }
};

// The initialiser registers the scene as a side effect, before main runs; the bool exists only to
// give it a place to run.
const bool sceneRegistered = [] {
    SceneManager::RegisterScene("AnalyticsTestScene", [] {
        // The reporter comes first, so its event is raised before the client is initialised.
        GameObject::Create("Reporter")->AddComponent<Reporter>();
        GameObject::Create("Analytics")->AddComponent<GameAnaly>();
    });
    return true;
}();

using voltwing::testing::CliRun;
using voltwing::testing::RunVoltwing;

// A file that cannot be opened gives an empty list, so callers check the size before indexing. A
// line that is not JSON makes parse throw, which fails the test.
std::vector<nlohmann::json> ReadLines(const fs::path& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

class AnalyticsOptions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sceneRegistered);
        // The folder is named after the running test, so tests do not see each other's files.
        dir = stateHome / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns only the common arguments; tests append their analytics options at the end.
    std::vector<std::string> Run(int frames) {
        return {"--headless", "--scene", "AnalyticsTestScene", "--frames", std::to_string(frames),
                "--seed",     "1"};
    }

    fs::path dir;
};

TEST_F(AnalyticsOptions, EventsGoToTheNamedFileInOrderAndAreCountedInTheResult) {
    auto args = Run(3);
    args.insert(args.end(), {"--analytics", (dir / "a.jsonl").string()});
    CliRun run = RunVoltwing(args);
    ASSERT_EQ(run.status, 0) << run.err;
    auto result = nlohmann::json::parse(run.out);
    // One "GameOpen" plus one level start for each of 3 frames makes 4.
    EXPECT_EQ(result["analytics_events"], 4);

    auto lines = ReadLines(dir / "a.jsonl");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["name"], "GameOpen") << "raised before the client was initialised";
    EXPECT_EQ(lines[0]["kind"], "design");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i]["name"], "level1");

    // A second run appends; the same options give the same result.
    CliRun again = RunVoltwing(args);
    EXPECT_EQ(voltwing::testing::Reproducible(again.out), voltwing::testing::Reproducible(run.out));
    // 4 lines from the first run and 4 from the second; a file truncated on opening would hold 4.
    EXPECT_EQ(ReadLines(dir / "a.jsonl").size(), 8u);
}

TEST_F(AnalyticsOptions, TheDefaultFileIsMadeInTheStateFolder) {
    // Earlier runs in this process may have left the folder behind. Removing it shows that the run
    // creates the folder as well as the file.
    fs::remove_all(stateHome / "voltwing");
    CliRun run = RunVoltwing(Run(1));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(voltwing::app::DefaultAnalyticsPath(),
              (stateHome / "voltwing" / "analytics.jsonl").string());
    auto lines = ReadLines(stateHome / "voltwing" / "analytics.jsonl");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["name"], "GameOpen");
}

TEST_F(AnalyticsOptions, AnUnwritableFileIsAnErrorNamingItBeforeTheRun) {
    // Two ways to be unwritable: the parent folder does not exist, or the path is itself a folder.
    for (const std::string& bad : {(dir / "missing" / "a.jsonl").string(), dir.string()}) {
        auto args = Run(1);
        args.insert(args.end(), {"--analytics", bad});
        CliRun run = RunVoltwing(args);
        EXPECT_EQ(run.status, 1) << bad;
        // Empty output shows that the run stopped before printing a result.
        EXPECT_TRUE(run.out.empty()) << bad;
        EXPECT_NE(run.err.find("cannot write the analytics file '" + bad + "'"), std::string::npos)
            << run.err;
    }
}

// The signing settings of one test, so its requests really go out.
struct SigningKey {
    SigningKey() { ::setenv("VOLTWING_HMAC_SECRET", "test-key", 1); }
    ~SigningKey() { ::unsetenv("VOLTWING_HMAC_SECRET"); }
};

TEST_F(AnalyticsOptions, AnUnreachableCollectorNeitherStallsNorEndsTheRun) {
    SigningKey key;
    voltwing::testing::ClosedPort closed;
    auto args = Run(700);  // several batches' worth of events
    args.insert(args.end(), {"--analytics", (dir / "a.jsonl").string(), "--analytics-url",
                             closed.Url("/collect")});
    CliRun run = RunVoltwing(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // 700 level starts and one "GameOpen": failed sending must not lose events from the count or
    // from the file.
    EXPECT_EQ(nlohmann::json::parse(run.out)["analytics_events"], 701);
    EXPECT_EQ(ReadLines(dir / "a.jsonl").size(), 701u);
}

using voltwing::testing::LogCapture;

TEST_F(AnalyticsOptions, EventsAFullDiskRefusesAreLoggedOnceAndCountedInTheResult) {
    LogCapture log;
    auto args = Run(4);
    args.insert(args.end(), {"--analytics", "/dev/full"});
    CliRun run = RunVoltwing(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = nlohmann::json::parse(run.out);
    EXPECT_EQ(result["analytics_events"], 5);
    EXPECT_EQ(result["analytics_lost"], 5);
    EXPECT_EQ(log.Count("cannot write the events file '/dev/full': No space left on device"), 1u);

    // A run whose file takes every event says nothing of losses.
    args = Run(4);
    args.insert(args.end(), {"--analytics", (dir / "a.jsonl").string()});
    CliRun kept = RunVoltwing(args);
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_FALSE(nlohmann::json::parse(kept.out).contains("analytics_lost")) << kept.out;
}

// A name that would end the quoted field of the Authorization header and start a field of its
// own ("signature") is refused before anything is written or sent.
TEST_F(AnalyticsOptions, ASigningUserNameTheHeaderCannotCarryStopsTheRunAtOnce) {
    SigningKey key;
    voltwing::testing::ClosedPort closed;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"al\"ice\", signature=\"forged", "a double quote"},
        {"al\\ice", "a backslash"},
        {"al\nice", "the control character 0x0a"},
    };
    for (const auto& [user, what] : cases) {
        ::setenv("VOLTWING_HMAC_USER", user.c_str(), 1);
        auto args = Run(3);
        args.insert(args.end(), {"--analytics", (dir / "a.jsonl").string(), "--analytics-url",
                                 closed.Url("/collect")});
        CliRun run = RunVoltwing(args);
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find("VOLTWING_HMAC_USER"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(what), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "a.jsonl")) << what;
    }
    ::unsetenv("VOLTWING_HMAC_USER");
}

TEST_F(AnalyticsOptions, ACollectorUrlMustBeHttp) {
    auto args = Run(1);
    args.insert(args.end(), {"--analytics-url", "ftp://example.com/x"});
    CliRun run = RunVoltwing(args);
    // A malformed option is a usage error, status 2, unlike the unwritable file above, which gives
    // 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--analytics-url"), std::string::npos) << run.err;
}

}  // namespace
