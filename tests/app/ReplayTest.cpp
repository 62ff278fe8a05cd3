// Replays through the command line: a recorded run and its replay end alike, and every kind of
// bad replay file stops the run with a message naming the file and the line.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "app/replay/Replay.h"
#include "engine/render/Screen.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/NamedCase.h"

namespace {

using voltwing::testing::CliRun;

class ReplayRun : public ::testing::Test {
protected:
    // Adds no --headless, unlike a plain headless helper would: a replay is started from its file
    // alone, and one test records a windowed run.
    CliRun Voltwing(std::vector<std::string> args) {
        args.insert(args.begin(), {"--analytics", dir_.File("events.jsonl")});
        return voltwing::testing::RunVoltwing(std::move(args));
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_.File(name);
        // Binary mode keeps the newlines as given. The temporary stream closes at the end of this
        // statement, so the file is complete before its path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads the raw bytes, so two recordings can be compared exactly. A file that cannot be opened
    // reads as an empty string, not as an error.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    engine::test::TempDir dir_;
};

// The result without the process's memory figures, which no seed fixes.
nlohmann::json Result(const std::string& out) {
    // Text that is not JSON makes parse throw, which is why the tests check the run's status
    // first.
    nlohmann::json result = nlohmann::json::parse(out);
    // Erasing a key that is not there does nothing, so results without memory figures pass through
    // unchanged.
    for (const char* key : {"rss_mb_start", "rss_mb_end"}) result.erase(key);
    return result;
}

TEST_F(ReplayRun, AReplayOfAnAutoplayedRunEndsWithTheSameResult) {
    const std::string file = dir_.File("run.jsonl");
    CliRun recorded = Voltwing(
        {"--headless", "--autoplay", "--seed", "3", "--seconds", "20", "--replay-record", file});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::string recording = Read(file);
    // The frame time is a sixtieth of a second as a float, written with enough digits to read back
    // as the same float.
    EXPECT_TRUE(
        recording.starts_with(R"({"format":"voltwing-replay 1","seed":3,"dt":0.016666668,)"))
        << recording.substr(0, 200);
    // Shows that the autoplayer pressed something; a recording without events would make the
    // comparison below prove little.
    EXPECT_NE(recording.find(R"("kind":"press")"), std::string::npos);

    // Seed, frame time and length come from the file.
    CliRun replayed = Voltwing({"--replay", file});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(Result(replayed.out), Result(recorded.out));

    // Without the pointer the same seed ends elsewhere: the replay did play the events.
    CliRun idle = Voltwing({"--headless", "--seed", "3", "--seconds", "20"});
    ASSERT_EQ(idle.status, 0) << idle.err;
    EXPECT_NE(nlohmann::json::parse(idle.out)["digest"],
              nlohmann::json::parse(recorded.out)["digest"]);
}

// The pilot outlives most fights, so this one may last its whole 300-second countdown: a coarse
// frame time keeps the run cheap.
TEST_F(ReplayRun, AReplayOfARetriedRunPlaysOnPastTheFightsEnd) {
    const std::string file = dir_.File("retried.jsonl");
    // 330 seconds leave 30 beyond the longest possible fight for a second one to begin. At 0.2 s a
    // step that is 1650 frames instead of 19,800.
    CliRun recorded = Voltwing({"--headless", "--autoplay", "--retry", "--seed", "1", "--dt", "0.2",
                                "--seconds", "330", "--replay-record", file});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    ASSERT_GE(Result(recorded.out)["fights"], 2) << "the fixture needs a fight that ends";
    // No --retry here: the replay has to take it from the file, or it would not reach the same
    // number of fights.
    CliRun replayed = Voltwing({"--replay", file});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(Result(replayed.out), Result(recorded.out));
}

TEST_F(ReplayRun, AWindowedRecordingKeepsItsScreenSizeAndReplays) {
    const std::string file = dir_.File("windowed.jsonl");
    // Without --headless, so the recording has a screen whose size belongs in the header. The
    // expected header also says "retry":true, though no --retry is given.
    CliRun recorded =
        Voltwing({"--screenshot", dir_.File("shot.png"), "--frames", "60", "--seed", "4",
                  "--autoplay", "--width", "640", "--height", "360", "--replay-record", file});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::string recording = Read(file);
    // A window on a display that reports its millimetres records them too; off screen, none.
    const std::string header = recording.substr(0, recording.find('\n'));
    EXPECT_TRUE(header.starts_with(R"({"format":"voltwing-replay 1","seed":4,)"
                                   R"("dt":0.016666668,"retry":true,"width":640,"height":360)"))
        << header;
    // The density is optional: the header either closes right after the height or carries
    // pixels_per_mm as well.
    EXPECT_TRUE(header.ends_with(R"("height":360})") ||
                header.find(R"("pixels_per_mm":)") != std::string::npos)
        << header;
    EXPECT_NE(recording.find(R"("kind":"press")"), std::string::npos);

    // The closing line holds the run's length, so the replay below plays 60 frames without being
    // told.
    EXPECT_TRUE(recording.ends_with("{\"frame\":60,\"kind\":\"end\"}\n")) << recording;

    CliRun replayed = Voltwing({"--replay", file});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(Result(replayed.out)["frames"], 60);
    // 30 is less than the recorded 60, so the result shows which of the two lengths was used.
    CliRun shorter = Voltwing({"--replay", file, "--frames", "30"});
    ASSERT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(Result(shorter.out)["frames"], 30) << "a length given wins";
}

TEST_F(ReplayRun, ReplayingWhileRecordingWritesTheSameEventsAgain) {
    const std::string first = dir_.File("first.jsonl"), second = dir_.File("second.jsonl");
    ASSERT_EQ(Voltwing({"--headless", "--autoplay", "--seed", "5", "--seconds", "8",
                        "--replay-record", first})
                  .status,
              0);
    // Given the same 8 seconds as the first run, so both files close on the same frame. Header,
    // events and end line must then agree byte for byte.
    CliRun again = Voltwing({"--replay", first, "--seconds", "8", "--replay-record", second});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Read(second), Read(first));
}

// A raw string does not read \n as an escape, so the line break comes from an ordinary literal
// joined on behind it.
constexpr const char* kHeader = R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668})"
                                "\n";
constexpr const char* kPress = R"({"frame":4,"kind":"press","finger":0,"x":10,"y":20})"
                               "\n";

struct BadFileCase : voltwing::testing::NamedCase {
    const char* text;  // nullptr: no file at all
    // Appended after the common arguments. The last two cases use them to contradict a header that
    // is itself valid.
    std::vector<std::string> args;
    // Begins with its own colon or space, because the test joins it straight onto the quoted path.
    const char* message;  // after "voltwing: " and the file's path
};

// Takes the helpers and temporary folder from ReplayRun and adds the parameter, so the plain tests
// on ReplayRun need none.
class ReplayBadFile : public ReplayRun, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ReplayBadFile, StopsWithAMessageNamingTheFileAndLine) {
    const BadFileCase& c = GetParam();
    // An empty text is still written out as an empty file; a null one leaves the path without a
    // file. The two cases expect different messages.
    const std::string path = c.text ? Write("bad.jsonl", c.text) : dir_.File("missing.jsonl");
    std::vector<std::string> args = {"--replay", path, "--frames", "10"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun run = Voltwing(args);
    EXPECT_EQ(run.status, 1);
    // With nothing on standard output, a script cannot take a refused replay for a result.
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("voltwing: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("'" + path + "'" + c.message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayBadFile,
    ::testing::Values(
        BadFileCase{"Missing", nullptr, {}, ": No such file or directory"},
        BadFileCase{"Empty", "", {}, " line 1: empty, where a replay header belongs"},
        BadFileCase{"TruncatedLine",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668})"
                    "\n"
                    R"({"frame":4,"kind":"press","finger":0,"x":10,"y":20})"
                    "\n"
                    R"({"frame":5,"kind":"rel)",
                    {},
                    " line 3: not a whole JSON line (the file may have been cut short)"},
        BadFileCase{"ForeignJson",
                    R"({"frames":600,"seed":7,"digest":"c7892c9efb8961bc"})"
                    "\n",
                    {},
                    " line 1: not a replay: the first line has no \"format\" tag"},
        BadFileCase{"ForeignText", "frame,x,y\n4,10,20\n", {}, " line 1: not a whole JSON line"},
        BadFileCase{"WrongFormatTag",
                    R"({"format":"voltwing-replay 2","seed":7,"dt":0.016666668})"
                    "\n",
                    {},
                    " line 1: format 'voltwing-replay 2' is not 'voltwing-replay 1'"},
        BadFileCase{"HeaderWithoutSeed",
                    R"({"format":"voltwing-replay 1","dt":0.016666668})"
                    "\n",
                    {},
                    " line 1: \"seed\" must be a whole number from 0 to 4294967295"},
        BadFileCase{"UnknownKind",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668})"
                    "\n"
                    R"({"frame":4,"kind":"wave","finger":0,"x":10,"y":20})"
                    "\n",
                    {},
                    " line 2: unknown event kind 'wave'"},
        BadFileCase{"FramesGoingBack",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668})"
                    "\n"
                    R"({"frame":4,"kind":"press","finger":0,"x":10,"y":20})"
                    "\n\n"
                    R"({"frame":3,"kind":"release","finger":0,"x":10,"y":20})"
                    "\n",
                    {},
                    " line 4: frame 3 comes after frame 4"},
        BadFileCase{"RetryNotABoolean",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668,"retry":1})"
                    "\n",
                    {},
                    " line 1: \"retry\" must be true or false"},
        BadFileCase{"DensityNotAboveZero",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668,"width":390,)"
                    R"("height":844,"pixels_per_mm":0})"
                    "\n",
                    {},
                    " line 1: \"pixels_per_mm\" must be a number above 0"},
        BadFileCase{"ScreenTooLarge",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668})"
                    "\n"
                    R"({"frame":4,"kind":"screen","finger":0,"x":20000,"y":20})"
                    "\n",
                    {},
                    " line 2: \"x\" must be a whole number from 1 to 16384"},
        BadFileCase{"HeaderWithHalfAScreen",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668,"width":640})"
                    "\n",
                    {},
                    " line 1: \"height\" must be a whole number from 1 to 16384"},
        BadFileCase{"LineAfterTheEnd",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668})"
                    "\n"
                    R"({"frame":4,"kind":"end"})"
                    "\n"
                    R"({"frame":5,"kind":"press","finger":0,"x":10,"y":20})"
                    "\n",
                    {},
                    " line 3: a line after the run's end"},
        BadFileCase{"PositionNotANumber",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668})"
                    "\n"
                    R"({"frame":4,"kind":"press","finger":0,"x":"left","y":20})"
                    "\n",
                    {},
                    " line 2: \"x\" must be a number"},
        // Within a float, but where no input goes: the sums of positions would overflow.
        BadFileCase{"PositionFarOffTheScreen",
                    R"({"format":"voltwing-replay 1","seed":7,"dt":0.016666668})"
                    "\n"
                    R"({"frame":4,"kind":"press","finger":0,"x":3.4e38,"y":20})"
                    "\n"
                    R"({"frame":5,"kind":"move","finger":0,"x":-3.4e38,"y":20})"
                    "\n",
                    {},
                    " line 2: \"x\" is 3.4e+38, farther off the screen than the 100000000 "
                    "pixels a pointer reaches"},
        BadFileCase{"OtherSeed",
                    kHeader,
                    {"--seed", "8"},
                    " was recorded with seed 7, but this run has seed 8"},
        BadFileCase{"OtherFrameTime",
                    kHeader,
                    {"--dt", "0.02"},
                    " was recorded with frame time 0.016666668 s, but this run steps 0.02 s"}),
    voltwing::testing::CaseName());

TEST_F(ReplayRun, AReplayGoesWithNeitherAutoplayNorAScreenshot) {
    // The file itself is valid, so the refusal can come only from the combination of options.
    const std::string file = Write("run.jsonl", std::string(kHeader) + kPress);
    for (const char* other : {"--autoplay", "--screenshot"}) {
        SCOPED_TRACE(other);
        std::vector<std::string> args = {"--replay", file, other};
        // --screenshot takes a path. Without one, the run could be refused for the missing value
        // rather than for going with a replay.
        if (std::string(other) == "--screenshot") args.push_back(dir_.File("shot.png"));
        CliRun run = Voltwing(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST_F(ReplayRun, ARecordingThatCannotBeWrittenFailsBeforeTheRun) {
    // The folder in the path was never made, so the file cannot be created. The empty output then
    // shows that no result was produced.
    const std::string file = dir_.File("no-such-folder/run.jsonl");
    CliRun run = Voltwing({"--headless", "--seed", "1", "--frames", "10", "--replay-record", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("cannot write the replay file '" + file + "'"), std::string::npos)
        << run.err;
}

// Every kind of event, held-over ones and awkward positions included, reads back as it went in.
TEST(ReplayFile, EveryEventReadsBackExactlyInItsFrame) {
    engine::test::TempDir dir;
    const std::string path = dir.File("events.jsonl");
    using Kind = engine::InputEvent::Kind;
    // The values strain the text form: very small, negative, large and with many digits. 16777217
    // is 2^24 + 1, which a float cannot hold, so the literal is already 16777216 when it is sent.
    const std::vector<engine::InputEvent> sent = {{Kind::MouseMove, 0, {0.1f, 1e-7f}},
                                                  {Kind::MouseDown, 1, {-3.25f, 719.999f}},
                                                  {Kind::MouseUp, 1, {}},
                                                  {Kind::TouchBegin, 5, {1279.5f, 0.333333f}},
                                                  {Kind::TouchMove, 5, {1e6f, -1e6f}},
                                                  {Kind::TouchEnd, 5, {}},
                                                  {Kind::TouchCancel, -2, {16777217.f, 2}},
                                                  {Kind::Scroll, 0, {0, -120}}};
    {
        engine::testing::TestWorld tw(0.02f);
        // The recorder gets the same 0.02 s as the world. Declared after the world, it is also
        // destroyed before the world it is attached to.
        auto recorder = voltwing::app::ReplayRecorder::Open(path, 42, 0.02f);
        ASSERT_TRUE(recorder) << recorder.error();
        (*recorder)->Attach(tw.world());
        for (size_t i = 0; i < sent.size(); ++i) {
            // Steps of 1 and 2 frames take turns, so the eight events land in frames 1, 2, 4, 5,
            // 7, 8, 10 and 11. The gaps show that frame numbers are kept rather than counted from
            // the events.
            tw.input().Push(sent[i]);
            tw.Step(static_cast<int32_t>(i % 2 + 1));
        }
        // Finished inside the block, so a failed write shows up here and not as a puzzling load
        // error.
        ASSERT_TRUE((*recorder)->Finish());
    }
    auto replay = voltwing::app::LoadReplay(path);
    ASSERT_TRUE(replay) << replay.error();
    EXPECT_EQ(replay->seed, 42u);
    // Compared exactly, not within a tolerance: a frame time that is off by one bit would make a
    // replay step differently.
    EXPECT_EQ(replay->dt, 0.02f);
    // Must stop the test on a mismatch, since the loop below indexes the loaded events by the sent
    // ones.
    ASSERT_EQ(replay->events.size(), sent.size());
    int64_t frame = 1;
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        const engine::InputEvent& got = replay->events[i].event;
        EXPECT_EQ(replay->events[i].frame, frame);
        EXPECT_EQ(got.kind, sent[i].kind);
        EXPECT_EQ(got.id, sent[i].id);
        EXPECT_EQ(got.position, sent[i].position);
        // Repeats the stepping of the recording: after event 0 the frame goes from 1 to 2, after
        // event 1 from 2 to 4.
        frame += static_cast<int64_t>(i % 2 + 1);
    }
}

// Pointer positions mean what they meant only on a screen of the recorded size.
TEST(ReplayFile, AReplayPlaysOnTheRecordedScreenAndItsResizesThenGivesTheScreenBack) {
    engine::test::TempDir dir;
    const std::string path = dir.File("screen.jsonl");
    // Has to come before the first SetResolution, so that the screen it gives back is the one the
    // test found.
    const voltwing::app::ReplayScreen outer(nullptr);  // gives the test's screen back
    engine::Screen::SetResolution(800, 600);
    // A window on a dense screen: the HUD's layout follows its millimetres, so the replay keeps
    // them; the resize's screen says none and goes back to the guess.
    engine::Screen::SetPixelsPerMillimetre(12.5f);
    {
        engine::testing::TestWorld tw;
        auto recorder = voltwing::app::ReplayRecorder::Open(path, 1, tw.frameTime());
        ASSERT_TRUE(recorder) << recorder.error();
        (*recorder)->Attach(tw.world());
        // Two frames on the first screen, so the resize belongs to frame 3.
        tw.Step(2);
        // The size and density are both changed before the recorder is told, so it sees the new
        // screen as a whole.
        engine::Screen::SetResolution(1024, 768);
        engine::Screen::SetPixelsPerMillimetre(0);
        (*recorder)->ScreenResized(tw.world());
        // The middle of the 1024 by 768 screen, a position that means something else on the 800 by
        // 600 one.
        tw.Click({512, 384});
        tw.Step(2);
        ASSERT_TRUE((*recorder)->Finish());
    }
    auto replay = voltwing::app::LoadReplay(path);
    ASSERT_TRUE(replay) << replay.error();
    ASSERT_TRUE(replay->screen);
    // The loaded replay's screen is the one the run began with; the later resize must not replace
    // it.
    EXPECT_EQ(replay->screen->width, 800);
    EXPECT_EQ(replay->screen->height, 600);
    EXPECT_FLOAT_EQ(replay->screen->pixelsPerMillimetre, 12.5f);

    // A size that is in neither part of the recording, so 800 below can come only from the replay,
    // and 1920 afterwards only from the screen being given back.
    engine::Screen::SetResolution(1920, 1080);
    {
        // Made before the world, so the world is built on the recorded screen and is gone before
        // the outer size returns.
        const voltwing::app::ReplayScreen screen(&*replay);
        EXPECT_EQ(engine::Screen::width(), 800);
        EXPECT_FLOAT_EQ(engine::Screen::pixelsPerMillimetre(), 12.5f);
        engine::testing::TestWorld tw;
        voltwing::app::ReplayFeed feed(*replay, tw.world());
        std::vector<int32_t> widths;
        for (int frame = 0; frame < 4; ++frame) {
            // Feeds the coming frame's events, so it goes before the step. Reading the width in
            // between shows the resize already in force for frame 3: 800, 800, 1024, 1024.
            feed.BeforeFrame();
            widths.push_back(engine::Screen::width());
            tw.Step();
        }
        EXPECT_EQ(widths, (std::vector<int32_t>{800, 800, 1024, 1024}));
        // The recorded resize reported no density, so the 12.5 from the header must not outlast
        // it.
        EXPECT_FALSE(engine::Screen::densityReported());
        EXPECT_EQ(engine::Input::mousePosition(), engine::Vector3(512, 384, 0));
    }
    EXPECT_EQ(engine::Screen::width(), 1920);
    EXPECT_EQ(engine::Screen::height(), 1080);
    EXPECT_FALSE(engine::Screen::densityReported());
}

}  // namespace
