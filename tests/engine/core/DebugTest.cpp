/*
 * Sends log lines through Debug to a file sink, a console sink and the test world's own record,
 * then compares what arrived at each. Extra sinks are added and removed around the calls under
 * test, so they see just the lines logged in between. Colour tags are covered at two levels: a
 * table drives RenderColorTags directly in both modes, while two console tests show that the mode
 * follows the stream, a temporary file in one and a pseudo-terminal in the other. Drawn debug
 * lines are followed step by step under a fixed frame time.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "engine/testing/TestWorld.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

TEST(DebugTest, LinesReachEverySinkWithTheirLevelAndShortestNumbers) {
    testing::TestWorld tw;
    // The process id in the name keeps test processes that run side by side off each other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("voltwing-debug-" + std::to_string(::getpid()) + ".log");
    auto file = std::make_shared<FileLogSink>(path.string());
    ASSERT_TRUE(file->IsOpen());
    Debug::AddSink(file);
    Debug::Logf("speed {} then {} then {}", 150.0f, 1.5f, 0.1f);
    Debug::LogWarning("careful");
    Debug::LogError("broken");
    Debug::RemoveSink(file);
    file.reset();

    EXPECT_TRUE(tw.Logged("speed 150 then 1.5 then 0.1", LogLevel::Info));
    EXPECT_TRUE(tw.Logged("careful", LogLevel::Warning));
    // The level is part of the match, so the same text under another level must not count.
    EXPECT_FALSE(tw.Logged("careful", LogLevel::Error));
    EXPECT_TRUE(tw.Logged("broken", LogLevel::Error));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "[info] speed 150 then 1.5 then 0.1\n[warning] careful\n[error] broken\n");
    std::filesystem::remove(path);
}

TEST(DebugTest, DrawnLinesStayForTheirDurationThenGo) {
    // At 0.1 s a frame, the 0.25 s line is still there after two steps (0.2 s) and must be gone
    // after four (0.4 s).
    testing::TestWorld tw(0.1f);
    Debug::ClearLines();
    Debug::DrawLine({0, 0, 0}, {1, 0, 0}, Color::red);           // this frame only
    Debug::DrawLine({0, 0, 0}, {0, 1, 0}, Color::green, 0.25f);  // a quarter second
    ASSERT_EQ(Debug::DrawnLines().size(), 2u);
    EXPECT_EQ(Debug::DrawnLines()[1].to, Vector3(0, 1, 0));
    tw.Step();
    EXPECT_EQ(Debug::DrawnLines().size(), 2u) << "drawn at least through the frame they came in";
    tw.Step();
    // The untimed line has left and the timed one has moved down to index 0.
    ASSERT_EQ(Debug::DrawnLines().size(), 1u);
    EXPECT_EQ(Debug::DrawnLines()[0].color, Color::green);
    tw.Step(2);
    EXPECT_TRUE(Debug::DrawnLines().empty());
}

// Colour tags as the logging front end writes them, and how the console shows each: with the
// terminal codes, and stripped.
struct ColorTagCase : voltwing::testing::NamedCase {
    const char* logged;
    const char* rendered;
    const char* stripped;
};

class ColorTags : public ::testing::TestWithParam<ColorTagCase> {};

TEST_P(ColorTags, RenderAsTerminalColoursOrStripCleanly) {
    const ColorTagCase& c = GetParam();
    EXPECT_EQ(RenderColorTags(c.logged, true), c.rendered);
    EXPECT_EQ(RenderColorTags(c.logged, false), c.stripped);
}

// Hex pairs become decimal channels and an alpha pair is dropped: 00FF80 gives 0;255;128. Closing
// an inner tag writes the outer colour again, because a plain reset there would leave "c"
// uncoloured. Tags without a partner stay as text in both modes.
INSTANTIATE_TEST_SUITE_P(
    Console, ColorTags,
    ::testing::Values(
        ColorTagCase{"PlainText", "speed 1.5 < 2", "speed 1.5 < 2", "speed 1.5 < 2"},
        ColorTagCase{"OneTag", "<color=#ff0000ff>hit</color> done",
                     "\x1b[38;2;255;0;0mhit\x1b[0m done", "hit done"},
        ColorTagCase{"SixDigitColour", "<color=#00FF80>ok</color>", "\x1b[38;2;0;255;128mok\x1b[0m",
                     "ok"},
        ColorTagCase{"ColourTextWithALeadingTab", "<color=\t#00ffffff>cyan</color>",
                     "\x1b[38;2;0;255;255mcyan\x1b[0m", "cyan"},
        ColorTagCase{"NestedTagsComeBackToTheOuterColour",
                     "<color=#ff0000ff>a<color=#0000ffff>b</color>c</color>",
                     "\x1b[38;2;255;0;0ma\x1b[38;2;0;0;255mb\x1b[38;2;255;0;0mc\x1b[0m", "abc"},
        ColorTagCase{"EmptyColourIsShownUncoloured", "<color=>x</color>", "\x1b[0mx\x1b[0m", "x"},
        ColorTagCase{"UnclosedTagStaysAsLogged", "<color=#ff0000ff>x", "<color=#ff0000ff>x",
                     "<color=#ff0000ff>x"},
        ColorTagCase{"StrayCloseStaysAsLogged", "a</color>b", "a</color>b", "a</color>b"}),
    voltwing::testing::CaseName());

// The rewind is needed between writing and reading the same stream, and it also flushes what was
// written. Appending n bytes keeps a short last chunk from dragging stale buffer content along.
std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    return text;
}

TEST(DebugTest, ConsoleStripsColourTagsWhenItsStreamIsNoTerminalAndOtherSinksKeepThem) {
    testing::TestWorld tw;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    auto console = std::make_shared<ConsoleLogSink>(LogLevel::Info, file);
    Debug::AddSink(console);
    Debug::Log("<color=#ff0000ff>hit</color>");
    Debug::RemoveSink(console);
    EXPECT_EQ(ReadAll(file), "[info] hit\n");
    // Stripping belongs to the console sink, so the test world still records the tags.
    EXPECT_TRUE(tw.Logged("<color=#ff0000ff>hit</color>", LogLevel::Info));
    std::fclose(file);
}

TEST(DebugTest, ConsoleRendersColourTagsOnATerminal) {
    // Whatever is written to the terminal end can be read from this master end. grantpt and
    // unlockpt have to succeed before the other end is opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::FILE* terminal = std::fopen(::ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    ConsoleLogSink(LogLevel::Info, terminal).Write(LogLevel::Info, "<color=#ff0000ff>hit</color>");
    std::fflush(terminal);

    std::string shown;
    char buffer[256];
    pollfd ready{master, POLLIN, 0};
    // Output may arrive in pieces, so reading goes on until a newline. The 2000 ms limit turns a
    // missing line into a failure instead of a hang.
    while (shown.find('\n') == std::string::npos && ::poll(&ready, 1, 2000) == 1) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    std::fclose(terminal);
    ::close(master);
    // A search rather than an equality, since a terminal by default turns "\n" into "\r\n" on
    // output.
    EXPECT_NE(shown.find("[info] \x1b[38;2;255;0;0mhit\x1b[0m"), std::string::npos) << shown;
}

}  // namespace
}  // namespace engine
