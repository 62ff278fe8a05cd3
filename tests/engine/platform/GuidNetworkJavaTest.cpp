/*
 * Checks three platform pieces from the outside: identifiers and their text form, the list of
 * network interfaces, and a Java bridge that is expected to be unavailable where these tests run.
 * The identifier and formatter tests work without outside input, while the enumeration test reads
 * the real machine and so asserts only rules that must hold for whatever is listed. Parsing and
 * enumeration hand back a result that is tested with ok() before its value or error is used; the
 * bridge reports failure by throwing instead.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/platform/Guid.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/NetworkInterfaces.h"

namespace engine {
namespace {

TEST(GuidTest, NewGuidsAreVersionFourAndDistinct) {
    // The third group must open with 4 and the fourth with 8, 9, a or b, because those digits
    // carry the version and the variant.
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = Guid::NewGuid().ToString();
        ASSERT_EQ(text.size(), 36u);
        ASSERT_TRUE(std::regex_match(text, shape)) << text;
        seen.insert(text);
    }
    // The set drops repeats, so its size reaches 2000 only if no two texts were equal.
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(GuidTest, ParseRoundTripsAndRejectsMalformedText) {
    const Guid guid = Guid::NewGuid();
    EXPECT_EQ(Guid::Parse(guid.ToString()).value(), guid);
    EXPECT_EQ(Guid::Parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301")->ToString(),
              "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    EXPECT_TRUE(Guid().IsEmpty());
    EXPECT_EQ(Guid().ToString(), "00000000-0000-0000-0000-000000000000");

    // Offsets count from zero over the whole text: the 'x' stands where the first hyphen belongs,
    // at 8, and the 'g' is the last character but one, at 34.
    const std::pair<const char*, const char*> bad[] = {
        {"", "36 characters"},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c330", "36 characters"},
        {"3f2504e0x4f89-41d3-9a0c-0305e82c3301", "'-' at offset 8"},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c33g1", "digit at offset 34"},
    };
    for (const auto& [text, expected] : bad) {
        auto parsed = Guid::Parse(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_NE(parsed.error().find(expected), std::string::npos) << parsed.error();
    }
}

TEST(NetworkInterfacesTest, HardwareAddressText) {
    const Bytes mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    EXPECT_EQ(NetworkInterfaces::FormatHardwareAddress(mac), "0A1B2C3D4E5F");
    // Six zero bytes give empty text rather than twelve zeros, just as no bytes do.
    EXPECT_EQ(NetworkInterfaces::FormatHardwareAddress(Bytes(6, 0)), "");
    EXPECT_EQ(NetworkInterfaces::FormatHardwareAddress({}), "");
}

TEST(NetworkInterfacesTest, EnumeratesWithLoopbackHavingNoAddress) {
    auto all = NetworkInterfaces::GetAll();
    ASSERT_TRUE(all.ok()) << all.error();
    ASSERT_FALSE(all->empty());
    // The star lets an empty address pass, but text that is present must consist of whole pairs of
    // upper-case digits.
    const std::regex hex("([0-9A-F]{2})*");
    std::set<std::string> names;
    bool sawLoopback = false;
    for (const NetworkInterfaceInfo& info : *all) {
        EXPECT_FALSE(info.name.empty());
        EXPECT_EQ(info.description, info.name);
        EXPECT_TRUE(std::regex_match(info.hardwareAddress, hex))
            << info.name << " " << info.hardwareAddress;
        EXPECT_TRUE(names.insert(info.name).second) << "listed twice: " << info.name;
        if (info.isLoopback) {
            sawLoopback = true;
            EXPECT_EQ(info.hardwareAddress, "") << info.name;
        }
    }
    EXPECT_TRUE(sawLoopback);
}

TEST(JavaBridgeTest, ConstructingWorksAndEveryCallFailsNamingTheMember) {
    EXPECT_FALSE(JavaBridge::available());
    AndroidJavaClass player("com.example.GamePlayer");
    EXPECT_EQ(player.className(), "com.example.GamePlayer");
    AndroidJavaObject made("java.lang.StringBuilder", std::string("seed"), 16);

    // The whole message is compared, not a fragment. ADD_FAILURE records a call that returned
    // normally without throwing, so the remaining calls are still tried.
    auto expectFailure = [](auto&& call, const std::string& expected) {
        try {
            call();
            ADD_FAILURE() << "no error for " << expected;
        } catch (const JavaBridgeError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    };
    expectFailure([&] { (void)player.GetStatic<AndroidJavaObject>("currentActivity"); },
                  "Java bridge unavailable: cannot read com.example.GamePlayer.currentActivity");
    expectFailure([&] { player.CallStatic("vibrate", 200); },
                  "Java bridge unavailable: cannot call com.example.GamePlayer.vibrate");
    expectFailure([&] { (void)made.Call<int>("length"); },
                  "Java bridge unavailable: cannot call java.lang.StringBuilder.length");
    expectFailure([&] { made.Set("count", 3); },
                  "Java bridge unavailable: cannot write java.lang.StringBuilder.count");
    expectFailure([&] { AndroidJavaObject().Call("show", "text"); },
                  "Java bridge unavailable: cannot call (null object).show");
    // It is a runtime_error for callers that catch broadly.
    EXPECT_THROW(player.Call<std::string>("getName"), std::runtime_error);
}

}  // namespace
}  // namespace engine
