/*
 * Drives the logging facade and compares what reaches the engine's in-memory sink with what the
 * logger service keeps in its own buffer. The fixture fetches the service from the registry inside
 * a fresh test world, so a log call in a test can be checked on both sides. The log mode decides
 * which side receives a line and in what form, and the tests go through the modes in turn. The
 * last test destroys the registry first and checks the route that needs no service.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "framework/Logger.h"

namespace gk {
namespace {

using engine::LogLevel;
using engine::testing::TestWorld;

class Logging : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the test world already exists when the
    // registry is first asked for.
    Logging() {
        // The cast is unchecked: it holds as long as the registry files a LoggerCompoent under
        // this interface.
        service = static_cast<LoggerCompoent*>(
            ComponentManager::Instance()->GetGKComponent<ILoggerCompoent>());
        // Drops anything logged during setup, so that tests can count lines from zero.
        tw.log().Clear();
    }
    std::vector<engine::MemoryLogSink::Line> Lines() { return tw.log().Lines(); }

    TestWorld tw;
    LoggerCompoent* service = nullptr;
};

TEST(LogColorTable, HasTwentyColoursWithTabsOnlyBeforeCyanAndBlue) {
    const auto& table = ILoggerCompoent::color();
    ASSERT_EQ(table.size(), 20u);
    EXPECT_EQ(table.at(LogColor::cyan), "\t#00ffffff");
    EXPECT_EQ(table.at(LogColor::blue), "\t#0000ffff");
    EXPECT_EQ(table.at(LogColor::darkblue), "#0000a0ff");
    EXPECT_EQ(table.at(LogColor::lightblue), "#add8e6ff");
    EXPECT_EQ(table.at(LogColor::yellow), "#ffff00ff");
    for (const auto& [c, text] : table) {
        std::string hex = text;
        // These two entries start with a tab. Without it, all twenty must be 9 characters long:
        // '#' and eight hex digits.
        if (c == LogColor::cyan || c == LogColor::blue) hex = hex.substr(1);
        EXPECT_EQ(hex.size(), 9u) << LogColorName(c);
        EXPECT_EQ(hex.find_first_not_of("#0123456789abcdef"), std::string::npos);
    }
}

TEST_F(Logging, JoinsValuesWithSeparatorsAndNulls) {
    struct Case {
        std::string expected;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*log)();
    };
    // A value after the first is preceded by ", ", while a null writes ",null" with no space, even
    // in first place. So "p", nullptr, "q" gives "p" + ",null" + ", q", and a lone nullptr gives
    // ",null".
    const std::vector<Case> cases = {
        {"p, q", [] { Logger::Log(std::string("p"), "q"); }},
        {"p,null, q", [] { Logger::Log("p", nullptr, "q"); }},
        {",null, p", [] { Logger::Log(std::optional<int>(), "p"); }},
        {",null", [] { Logger::Log(nullptr); }},
        {"150, 1.5, 0.1, -3", [] { Logger::Log(150, 1.5f, 0.1, -3); }},
        {"True, False", [] { Logger::Log(true, false); }},
    };
    for (const Case& c : cases) {
        tw.log().Clear();
        c.log();
        auto lines = Lines();
        // Stops the test here on a wrong count, since lines[0] would be out of range on an empty
        // result.
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        EXPECT_EQ(lines[0].text, "<color=#ffffffff>" + c.expected + "</color>");
        EXPECT_EQ(lines[0].level, LogLevel::Info);
    }
}

TEST_F(Logging, DebugModeWritesColouredLinesAndBuffersNothing) {
    EXPECT_EQ(service->Mode(), LogMode::DEBUG);
    // A leading LogColor selects the colour tag and is not joined into the text.
    Logger::Log(LogColor::cyan, "hello");
    Logger::LogError(LogColor::red, "bad");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "<color=\t#00ffffff>hello</color>");
    EXPECT_EQ(lines[1].text, "<color=#ff0000ff>bad</color>");
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    EXPECT_TRUE(service->lines().empty());
}

// In this mode an error goes to the engine log without its tag but is buffered with it, while an
// ordinary line carries the tag in both places.
TEST_F(Logging, PrintOnGuiWritesPlainErrorsAndBuffersColouredLines) {
    Logger::SetLogMode(LogMode::PrintOnGUI);
    Logger::LogError(LogColor::green, "oops");
    Logger::Log(LogColor::green, "fine");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "oops");
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_EQ(lines[1].text, "<color=#008000ff>fine</color>");
    ASSERT_EQ(service->lines().size(), 2u);
    EXPECT_EQ(service->lines()[0], "<color=#008000ff>oops</color>");
    // The plain form buffers the text as given.
    service->Log("raw", false);
    EXPECT_EQ(service->lines().back(), "raw");
}

TEST_F(Logging, NoneModeOnlyBuffersAndKeepsTheLast41Lines) {
    Logger::SetLogMode(LogMode::None);
    // Logs 0 to 49. With 41 lines kept, the first 50 - 41 = 9 are dropped, so the front is 9 and
    // the back is 49.
    for (int i = 0; i < 50; ++i) Logger::Log(i);
    EXPECT_TRUE(Lines().empty());
    ASSERT_EQ(service->lines().size(), 41u);
    EXPECT_EQ(service->lines().front(), "<color=#ffffffff>9</color>");
    EXPECT_EQ(service->lines().back(), "<color=#ffffffff>49</color>");
    // A mode outside the enumeration does nothing at all.
    service->SetMode(static_cast<LogMode>(7));
    Logger::Log("x");
    EXPECT_EQ(service->lines().back(), "<color=#ffffffff>49</color>");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(Logging, WarningsAndFormatsAreSilentInEveryMode) {
    for (LogMode mode : {LogMode::None, LogMode::DEBUG, LogMode::PrintOnGUI}) {
        Logger::SetLogMode(mode);
        Logger::LogWarning("w");
        Logger::LogWarning(LogColor::red, "w");
        Logger::LogFormat("{0}", 1);
    }
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(service->lines().empty());
}

TEST_F(Logging, TimerLogsTheStepAndElapsedMilliseconds) {
    Logger::ResetTimer();
    Logger::Timer(3);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The step text, the number, the colon and the time are joined with ", " like other logged
    // values, which explains the odd commas.
    const std::string prefix = "<color=#ffffffff>--------------- Step , 3, : , ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(lines[0].text.rfind(prefix, 0), 0u) << lines[0].text;
    const std::string suffix = ", ms</color>";
    // Keeps the unsigned subtraction below from wrapping around on a short line.
    ASSERT_GE(lines[0].text.size(), prefix.size() + suffix.size());
    EXPECT_EQ(lines[0].text.substr(lines[0].text.size() - suffix.size()), suffix);
    // stod stops at the first character that is not part of the number, so the trailing ",
    // ms</color>" does no harm.
    double ms = std::stod(lines[0].text.substr(prefix.size()));
    EXPECT_GE(ms, 0.0);
    EXPECT_LT(ms, 5000.0);
}

TEST_F(Logging, FallsBackToTheEngineLogOnceTheRegistryHasEnded) {
    // Ends the registry. The fixture's service pointer is not used after this, as the service
    // belonged to the registry.
    engine::DestroyImmediate(ComponentManager::Instance()->gameObject());
    tw.log().Clear();
    Logger::Log(LogColor::red, "after");
    Logger::LogError("late error");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "<color=#ff0000ff>after</color>");
    EXPECT_EQ(lines[1].text, "<color=#ffffffff>late error</color>");
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    Logger::SetLogMode(LogMode::None);  // needs a registry: does nothing
}

}  // namespace
}  // namespace gk
