/*
 * Runs the shared analytics client against a JSON-lines file and reads the file back to see which
 * events reached the disk, and in what order. The fixture resets the client, attaches a file sink
 * and can build a small scene; each test then steps the world and compares event names. Off iOS
 * the client is initialised within the first frame, so events go straight to the file. With the
 * platform override set to iPhone they wait in the client's queue until the captured consent
 * listener is called.
 */
#include "game/session/GameAnaly.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/platform/Application.h"
#include "engine/testing/TestWorld.h"
#include "game/session/GamesManager.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/NamedCase.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Each line is parsed as its own JSON document, so a blank or half-written line throws and fails
// the test. A file that cannot be opened gives an empty list.
std::vector<std::string> Names(const fs::path& path) {
    std::vector<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        names.push_back(nlohmann::json::parse(line)["name"]);
    }
    return names;
}

// The analytics client writing to a temporary JSON-lines file, on a chosen platform.
class GameAnalyTest : public ::testing::Test {
protected:
    void SetUp() override {
        client().Reset();
        file = std::make_shared<JsonLinesFileSink>((dir / "events.jsonl").string());
        ASSERT_TRUE(file->isOpen()) << file->error();
        client().AddSink(file);
    }
    void TearDown() override {
        client().Reset();
        // The override is global; left set, it would make later tests run as iPhone.
        Application::SetPlatformOverride(std::nullopt);
    }
    static AnalyticsClient& client() { return AnalyticsClient::Shared(); }
    std::vector<std::string> Written() const { return Names(dir / "events.jsonl"); }

    // The fight scene's start: the game manager sends "GameOpen" before its first frame, in the
    // same frame as the analytics start-up, in either creation order.
    void BuildScene(bool analyticsFirst) {
        auto analytics = [] { GameObject::Create("Analytics")->AddComponent<GameAnaly>(); };
        if (analyticsFirst) analytics();
        GameObject::Create("GamesManager")->AddComponent<GamesManager>();
        if (!analyticsFirst) analytics();
    }

    engine::testing::TestWorld tw;
    engine::test::TempDir temp;
    fs::path dir{temp.path()};
    std::shared_ptr<JsonLinesFileSink> file;
};

TEST_F(GameAnalyTest, InitialisesAtOnceOffIosAndGameOpenIsWrittenFirstInEitherOrder) {
    for (bool analyticsFirst : {true, false}) {
        // The second pass has to begin like the first: client reset, sink attached again and the
        // file cut to zero bytes, or names from the first pass would be read again.
        client().Reset();
        client().AddSink(file);
        fs::resize_file(dir / "events.jsonl", 0);
        BuildScene(analyticsFirst);
        tw.Step();
        EXPECT_TRUE(client().isInitialized());
        client().NewProgressionEvent(ProgressionStatus::Start, "level1");
        EXPECT_EQ(Written(), (std::vector<std::string>{"GameOpen", "level1"}))
            << (analyticsFirst ? "analytics first" : "game manager first");
    }
}

struct ConsentCase : voltwing::testing::NamedCase {
    TrackingAuthorizationStatus answer;
};

class GameAnalyConsent : public GameAnalyTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(GameAnalyConsent, OnIosEventsWaitForTheConsentAnswerWhateverItIs) {
    Application::SetPlatformOverride(RuntimePlatform::IPhonePlayer);
    AnalyticsClient::ConsentListener pending;
    // The prompt only stores the listener, so the test decides when the answer comes and can look
    // at the waiting state first.
    client().SetConsentPrompt([&pending](AnalyticsClient::ConsentListener l) { pending = l; });
    BuildScene(true);
    tw.Step(3);
    ASSERT_TRUE(pending) << "the consent prompt was asked";
    EXPECT_FALSE(client().isInitialized());
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(client().queuedCount(), 1u) << "GameOpen waits";

    // No frame runs between the answer and the read, so the queue must be written out inside this
    // call.
    pending(GetParam().answer);
    EXPECT_TRUE(client().isInitialized());
    EXPECT_EQ(Written(), std::vector<std::string>{"GameOpen"});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GameAnalyConsent,
    ::testing::Values(ConsentCase{"NotDetermined", TrackingAuthorizationStatus::NotDetermined},
                      ConsentCase{"Restricted", TrackingAuthorizationStatus::Restricted},
                      ConsentCase{"Denied", TrackingAuthorizationStatus::Denied},
                      ConsentCase{"Authorized", TrackingAuthorizationStatus::Authorized}),
    voltwing::testing::CaseName());

TEST_F(GameAnalyTest, AnAnswerAfterTheSceneIsGoneStillInitialises) {
    Application::SetPlatformOverride(RuntimePlatform::IPhonePlayer);
    AnalyticsClient::ConsentListener pending;
    client().SetConsentPrompt([&pending](AnalyticsClient::ConsentListener l) { pending = l; });
    GameObject* holder = GameObject::Create("Analytics");
    holder->AddComponent<GameAnaly>();
    tw.Step();
    ASSERT_TRUE(pending);
    // The component that asked is gone before the answer arrives, so the listener must not depend
    // on it. This scene has no game manager, hence the GameOpen sent by hand below.
    DestroyImmediate(holder);
    client().NewDesignEvent("GameOpen", 1);
    pending(TrackingAuthorizationStatus::Denied);
    EXPECT_EQ(Written(), std::vector<std::string>{"GameOpen"});
}

}  // namespace
