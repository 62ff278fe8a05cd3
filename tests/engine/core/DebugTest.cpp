#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

TEST(DebugTest, LinesReachEverySinkWithTheirLevelAndShortestNumbers) {
    testing::TestWorld tw;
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
    testing::TestWorld tw(0.1f);
    Debug::ClearLines();
    Debug::DrawLine({0, 0, 0}, {1, 0, 0}, Color::red);           // this frame only
    Debug::DrawLine({0, 0, 0}, {0, 1, 0}, Color::green, 0.25f);  // a quarter second
    ASSERT_EQ(Debug::DrawnLines().size(), 2u);
    EXPECT_EQ(Debug::DrawnLines()[1].to, Vector3(0, 1, 0));
    tw.Step();
    EXPECT_EQ(Debug::DrawnLines().size(), 2u) << "drawn at least through the frame they came in";
    tw.Step();
    ASSERT_EQ(Debug::DrawnLines().size(), 1u);
    EXPECT_EQ(Debug::DrawnLines()[0].color, Color::green);
    tw.Step(2);
    EXPECT_TRUE(Debug::DrawnLines().empty());
}

}  // namespace
}  // namespace engine
