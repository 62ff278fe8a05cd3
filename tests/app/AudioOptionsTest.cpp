// The sound options of the command line: a volume from 0 to 1 and mute, for every command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "tests/app/CliRunner.h"
#include "tests/support/NamedCase.h"

namespace {

using voltwing::testing::CliRun;
using voltwing::testing::RunVoltwing;

// The base holds the case's name, which is why each value below has nested braces: {{"AboveOne"},
// "1.5"}.
struct BadVolume : voltwing::testing::NamedCase {
    const char* text;
};

class CliVolume : public ::testing::TestWithParam<BadVolume> {};

// The values include "0.5x", whose leading part is a valid volume, and "nan", which is neither
// below 0 nor above 1 and so passes a check written as those two comparisons.
TEST_P(CliVolume, OutsideZeroToOneOrNotANumberIsAUsageError) {
    CliRun run = RunVoltwing({"--headless", "--frames", "1", "--volume", GetParam().text});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("--volume"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CliVolume,
    ::testing::Values(BadVolume{{"AboveOne"}, "1.5"}, BadVolume{{"Negative"}, "-0.1"},
                      BadVolume{{"NotANumber"}, "loud"}, BadVolume{{"TrailingText"}, "0.5x"},
                      BadVolume{{"Nan"}, "nan"}, BadVolume{{"Infinite"}, "inf"},
                      BadVolume{{"Empty"}, ""}),
    voltwing::testing::CaseName());

TEST(CliSound, VolumeAndMuteReachTheMixerAndANewRunStartsFromTheDefaults) {
    // The run happens in this process, so the mixer can be inspected after it returns.
    engine::Audio& audio = engine::Audio::Get();
    CliRun run = RunVoltwing({"--headless", "--frames", "2", "--volume", "0.25", "--mute"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FLOAT_EQ(audio.masterVolume(), 0.25f);
    EXPECT_TRUE(audio.muted());
    // No sound options this time: settings left over from the first run would still read 0.25 and
    // muted.
    run = RunVoltwing({"--headless", "--frames", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FLOAT_EQ(audio.masterVolume(), 1);
    EXPECT_FALSE(audio.muted());
}

}  // namespace
