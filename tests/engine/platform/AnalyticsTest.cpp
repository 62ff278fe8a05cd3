/*
 * Checks the path of an analytics event from the client to its sinks, judging it by the text that
 * comes out at the far end. Events raised before Initialize wait in the client's queue; Initialize
 * hands them to the sinks, and later ones go straight through. The fixture shares one hand-set
 * clock, one client and one recording sink among its tests, while the file tests build their own
 * sinks and read the file back, also after writes that failed. The consent test covers a separate
 * route, where the platform decides whether a prompt is shown.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/platform/Analytics.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/LogCapture.h"

namespace engine {
namespace {

// Records what reaches it as compact JSON, one entry per event.
class RecordingSink : public IAnalyticsSink {
public:
    void Deliver(const AnalyticsEvent& event) override {
        lines.push_back(Json::Dump(ToJson(event)));
    }
    std::vector<std::string> lines;
};

// The clock given to the client reads `now` through `this`, so a test moves time by assigning
// `now` before it raises an event.
class AnalyticsTest : public ::testing::Test {
protected:
    AnalyticsTest() {
        client.SetClock([this] { return now; });
        client.AddSink(sink);
    }
    // The platform override is static and would outlive this fixture, so it is cleared here even
    // when an ASSERT ends the iOS test early.
    ~AnalyticsTest() override { Application::SetPlatformOverride(std::nullopt); }

    double now = 0;
    AnalyticsClient client;
    // The fixture holds its own share of the sink, so the recorded lines can still be read after
    // the client has let go of it.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(AnalyticsTest, EventsBeforeInitializeWaitAndArriveInOrderWithTheirOwnTimes) {
    now = 0.5;
    client.NewDesignEvent("GameOpen", 1);
    now = 1.25;
    client.NewProgressionEvent(ProgressionStatus::Start, "level1");
    now = 2;
    client.NewDesignEvent("GetProp", 3);
    EXPECT_TRUE(sink->lines.empty());
    EXPECT_EQ(client.queuedCount(), 3u);
    EXPECT_FALSE(client.isInitialized());

    now = 10;
    client.Initialize();
    EXPECT_TRUE(client.isInitialized());
    EXPECT_EQ(client.queuedCount(), 0u);
    // The times are those of the calls, 0.5, 1.25 and 2, and not 10, the time of Initialize: an
    // event is stamped when it is raised, not when it is delivered.
    EXPECT_EQ(sink->lines,
              (std::vector<std::string>{
                  R"({"time":0.5,"kind":"design","name":"GameOpen","value":1.0})",
                  R"({"time":1.25,"kind":"progression","name":"level1","status":"Start"})",
                  R"({"time":2.0,"kind":"design","name":"GetProp","value":3.0})",
              }));

    // Afterwards events go straight through; initialising again replays nothing.
    now = 11;
    client.NewProgressionEvent(ProgressionStatus::Fail, "level1");
    client.Initialize();
    // An ASSERT and not an EXPECT, because lines[3] below would read past the end if fewer than
    // four had arrived.
    ASSERT_EQ(sink->lines.size(), 4u);
    EXPECT_EQ(sink->lines[3],
              R"({"time":11.0,"kind":"progression","name":"level1","status":"Fail"})");
}

TEST_F(AnalyticsTest, ValuesAreWrittenInTheirShortestFormAndNamesStayUtf8) {
    client.Initialize();
    // 0.1f has no exact binary form; widened to double and printed in full it would read
    // 0.10000000149011612. The expected 0.1 holds only if the value is written as a float.
    client.NewDesignEvent("拾取", 0.1f);
    client.NewProgressionEvent(ProgressionStatus::Complete, "level12");
    EXPECT_EQ(sink->lines[0], R"({"time":0.0,"kind":"design","name":"拾取","value":0.1})");
    EXPECT_EQ(sink->lines[1],
              R"({"time":0.0,"kind":"progression","name":"level12","status":"Complete"})");
}

TEST_F(AnalyticsTest, ASinkThatRaisesAnEventKeepsTheOrder) {
    struct Echo : IAnalyticsSink {
        AnalyticsClient* client = nullptr;
        void Deliver(const AnalyticsEvent& event) override {
            // Answers only to "first". Reacting to its own "echo" as well would raise events
            // without end.
            if (event.name == "first") client->NewDesignEvent("echo", 0);
        }
    };
    auto echo = std::make_shared<Echo>();
    echo->client = &client;
    client.AddSink(echo);
    client.NewDesignEvent("first", 0);
    client.NewDesignEvent("second", 0);
    client.Initialize();
    // "echo" is raised while "first" is being delivered and "second" still waits in the queue. It
    // has to line up behind "second", giving first, second, echo, and not cut in during the
    // replay.
    ASSERT_EQ(sink->lines.size(), 3u);
    EXPECT_NE(sink->lines[0].find("first"), std::string::npos);
    EXPECT_NE(sink->lines[1].find("second"), std::string::npos);
    EXPECT_NE(sink->lines[2].find("echo"), std::string::npos);
}

TEST_F(AnalyticsTest, AThrowingSinkDoesNotStopTheOthers) {
    struct Throwing : IAnalyticsSink {
        void Deliver(const AnalyticsEvent&) override { throw std::runtime_error("collector down"); }
    };
    AnalyticsClient other;
    auto recording = std::make_shared<RecordingSink>();
    // The throwing sink is added ahead of the recording one, so events reach the latter only if
    // the client catches the exception and carries on with its list.
    other.AddSink(std::make_shared<Throwing>());
    other.AddSink(recording);
    other.Initialize();
    other.NewDesignEvent("a", 1);
    other.NewDesignEvent("b", 1);
    EXPECT_EQ(recording->lines.size(), 2u);
    EXPECT_EQ(other.lastSinkError(), "collector down");

    other.RemoveSink(recording);
    other.NewDesignEvent("c", 1);
    EXPECT_EQ(recording->lines.size(), 2u);
}

TEST_F(AnalyticsTest, SenderSinkHandsEventsToTheFunction) {
    std::vector<AnalyticsEvent> sent;
    client.AddSink(
        std::make_shared<SenderAnalyticsSink>([&](const AnalyticsEvent& e) { sent.push_back(e); }));
    client.Initialize();
    now = 4;
    client.NewDesignEvent("ClickMissileBtn", 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, AnalyticsEventKind::Design);
    EXPECT_EQ(sent[0].name, "ClickMissileBtn");
    EXPECT_EQ(sent[0].value, 1.0f);
    EXPECT_EQ(sent[0].gameTime, 4.0);
}

TEST(AnalyticsFileSinkTest, WritesOneJsonObjectPerLineAndAppends) {
    test::TempDir dir;
    const std::string path = dir.File("analytics.jsonl");
    {
        // The first client lives in its own block and is gone before the second opens the same
        // path. The second sink must then add to the two lines already there, not truncate them.
        AnalyticsClient client;
        client.SetClock([] { return 7.5; });
        client.AddSink(std::make_shared<JsonLinesFileSink>(path));
        client.NewDesignEvent("PlayerPressShoot", 1);
        client.Initialize();
        client.NewProgressionEvent(ProgressionStatus::Complete, "level3");
    }
    {
        auto sink = std::make_shared<JsonLinesFileSink>(path);
        AnalyticsClient client;
        client.SetClock([] { return 1.0; });
        client.AddSink(sink);
        client.Initialize();
        client.NewDesignEvent("PlayerNormalShoot", 1);
        EXPECT_TRUE(sink->isOpen());
        EXPECT_EQ(sink->error(), "");
    }
    EXPECT_EQ(
        Files::ReadAllText(path).value(),
        "{\"time\":7.5,\"kind\":\"design\",\"name\":\"PlayerPressShoot\",\"value\":1.0}\n"
        "{\"time\":7.5,\"kind\":\"progression\",\"name\":\"level3\",\"status\":\"Complete\"}\n"
        "{\"time\":1.0,\"kind\":\"design\",\"name\":\"PlayerNormalShoot\",\"value\":1.0}\n");
}

TEST(AnalyticsFileSinkTest, AnUnopenableFileIsReportedAndEventsAreDropped) {
    test::TempDir dir;
    const std::string path = dir.File("missing/folder/analytics.jsonl");
    JsonLinesFileSink sink(path);
    EXPECT_FALSE(sink.isOpen());
    EXPECT_NE(sink.error().find(path), std::string::npos) << sink.error();
    sink.Deliver(AnalyticsEvent{});  // nothing to write to, and no crash
    EXPECT_FALSE(JsonLinesFileSink("").isOpen());
}

using voltwing::testing::LogCapture;

// Sets only name and value, so two events of the same name give the same JSON. The tests below
// rely on this to compute the expected file text.
AnalyticsEvent Named(std::string name) {
    AnalyticsEvent event;
    event.name = std::move(name);
    event.value = 1;
    return event;
}

TEST(AnalyticsFileSinkTest, AFullDiskIsLoggedOnceAndEveryLostEventCounted) {
    LogCapture log;
    // On Linux /dev/full opens normally but fails each write with "No space left on device", so
    // the trouble shows first in Deliver and not in isOpen.
    JsonLinesFileSink sink("/dev/full");
    ASSERT_TRUE(sink.isOpen());
    for (int i = 0; i < 3; ++i) sink.Deliver(Named("GameOpen"));
    EXPECT_EQ(sink.lostCount(), 3u);
    EXPECT_EQ(log.Count("cannot write the events file '/dev/full': No space left on device"), 1u);
    EXPECT_NE(sink.error().find("No space left on device"), std::string::npos) << sink.error();
}

// The file fills up inside an event (a size limit stands in for the disk): that event is lost,
// and once there is room again the next one starts on a line of its own.
TEST(AnalyticsFileSinkTest, AnEventCutShortIsLostAndTheNextStartsOnItsOwnLine) {
    test::TempDir dir;
    const std::string path = dir.File("analytics.jsonl");
    const std::string line = Json::Dump(ToJson(Named("GameOpen"))) + "\n";
    auto sink = std::make_shared<JsonLinesFileSink>(path);
    sink->Deliver(Named("GameOpen"));
    {
        // Lowers the process's file size limit for the length of the block. The limit covers every
        // file the process writes, so the destructor must put it back before the test goes on.
        struct FileSizeLimit {
            FileSizeLimit(rlim_t bytes) {
                ::getrlimit(RLIMIT_FSIZE, &saved);
                // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored,
                // it lets the write fail with an error that the sink can handle.
                previous = std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit = saved;
                // Only the soft limit changes. The hard limit stays, as an unprivileged process
                // could not raise it again afterwards.
                limit.rlim_cur = bytes;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ~FileSizeLimit() {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, previous);
            }
            rlimit saved{};
            void (*previous)(int) = nullptr;
        } full(line.size() + 10);
        // The file already holds one full line, so 10 bytes of room are left. This event gets its
        // first 10 bytes in and fails; the next finds no room at all. Both count as lost.
        sink->Deliver(Named("GameOpen"));
        sink->Deliver(Named("GameOpen"));
    }
    EXPECT_EQ(sink->lostCount(), 2u);
    sink->Deliver(Named("level1"));
    EXPECT_EQ(sink->lostCount(), 2u);
    const std::string text = Files::ReadAllText(path).value();
    // The 10 stray bytes stay in the file, closed by a line break that goes in only when the next
    // event can be written. One line is then unreadable, but "level1" is not glued to it.
    EXPECT_EQ(text, line + line.substr(0, 10) + "\n" + Json::Dump(ToJson(Named("level1"))) + "\n");

    // A later run appending to the file finds it whole.
    JsonLinesFileSink next(path);
    next.Deliver(Named("level2"));
    EXPECT_EQ(Files::ReadAllText(path).value(), text + Json::Dump(ToJson(Named("level2"))) + "\n");
}

TEST(AnalyticsFileSinkTest, AFileLeftWithoutItsLastLineBreakGetsOneBeforeTheNextEvent) {
    test::TempDir dir;
    const std::string path = dir.File("analytics.jsonl");
    // Leaves a half-written event with no line break, as a run that was stopped in mid-write
    // would.
    ASSERT_TRUE(Files::WriteAllText(path, "{\"time\":1.0,\"kind\":\"des").ok());
    JsonLinesFileSink sink(path);
    sink.Deliver(Named("GameOpen"));
    EXPECT_EQ(Files::ReadAllText(path).value(),
              "{\"time\":1.0,\"kind\":\"des\n" + Json::Dump(ToJson(Named("GameOpen"))) + "\n");
    // The fragment was there before this sink opened the file, so it does not count as lost.
    EXPECT_EQ(sink.lostCount(), 0u);
}

TEST_F(AnalyticsTest, ConsentIsAskedOnlyOnIos) {
    std::vector<TrackingAuthorizationStatus> answers;
    auto listener = [&](TrackingAuthorizationStatus s) { answers.push_back(s); };
    int prompts = 0;
    AnalyticsClient::ConsentListener pending;
    // The prompt keeps the answer callback and does not call it, so the test can look at the state
    // while the person has yet to decide.
    client.SetConsentPrompt([&](AnalyticsClient::ConsentListener answer) {
        ++prompts;
        pending = std::move(answer);
    });

    // Elsewhere the prompt is not shown and the listener hears "not determined" at once.
    client.RequestTrackingAuthorization(listener);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(answers, std::vector{TrackingAuthorizationStatus::NotDetermined});

    // On iOS the answer comes when the person answers the prompt.
    Application::SetPlatformOverride(RuntimePlatform::IPhonePlayer);
    client.RequestTrackingAuthorization(listener);
    EXPECT_EQ(prompts, 1);
    // Still only the earlier answer: the listener hears nothing until `pending` is called.
    EXPECT_EQ(answers.size(), 1u);
    pending(TrackingAuthorizationStatus::Denied);
    EXPECT_EQ(answers.back(), TrackingAuthorizationStatus::Denied);

    // Without a prompt installed there is no one to ask.
    client.SetConsentPrompt(nullptr);
    client.RequestTrackingAuthorization(listener);
    EXPECT_EQ(answers.back(), TrackingAuthorizationStatus::NotDetermined);
    EXPECT_STREQ(TrackingAuthorizationStatusName(TrackingAuthorizationStatus::Authorized),
                 "Authorized");
}

TEST_F(AnalyticsTest, ResetReturnsToAFreshClient) {
    client.Initialize();
    client.NewDesignEvent("a", 1);
    client.Reset();
    EXPECT_FALSE(client.isInitialized());
    client.NewDesignEvent("b", 1);
    // Queued again and not delivered: after a reset the client waits for a new Initialize.
    EXPECT_EQ(client.queuedCount(), 1u);
    client.Initialize();
    EXPECT_EQ(sink->lines.size(), 1u);  // the sink was removed by the reset
}

}  // namespace
}  // namespace engine
