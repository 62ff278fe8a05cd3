/*
 * Checks the device-facing components where no phone is present: the Java bridge, the SDK holder,
 * the platform index and the device id. A test world supplies the components and the log. The
 * platform index is cached in static state, so its tests reset the cache before they override the
 * platform, and the fixture undoes both at the end.
 */
#include <gtest/gtest.h>

#include "engine/platform/Application.h"
#include "engine/platform/JavaBridge.h"
#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "framework/NativeCallComponent.h"
#include "framework/PhoneUtil.h"
#include "framework/SDKComponent.h"

namespace gk {

// Puts the cached index back to 0, which makes the next GetPlatformIndex call work out the
// platform again.
struct PhoneUtilTestAccess {
    static void Reset() { PhoneUtil::platformIndex = 0; }
};

namespace {

using engine::testing::TestWorld;

TEST(NativeBridge, IsBuiltWithoutAJavaVmAndCallsFailWithTheBridgeError) {
    if (engine::JavaBridge::available()) GTEST_SKIP() << "a Java VM is present";
    TestWorld tw;
    auto* bridge = ComponentManager::Instance()->GetGKComponent<INativeCallComponent>();
    ASSERT_NE(bridge, nullptr);
    try {
        bridge->CallNativeMethod<void>("showToast", std::string("hi"));
        FAIL() << "no error";
    } catch (const engine::JavaBridgeError& e) {
        // The error has to name the Java method, since the bridge takes methods by text.
        EXPECT_NE(std::string(e.what()).find("showToast"), std::string::npos) << e.what();
    }
    EXPECT_THROW(bridge->CallNativeMethod<int>("getCount"), engine::JavaBridgeError);
}

TEST(SdkHolder, HasNoAdapterAndTheDefaultAdapterIsNamed) {
    TestWorld tw;
    // The manager is asked for the interface; the cast reaches the concrete component and its
    // sdkPlatform field.
    auto* sdk =
        dynamic_cast<SDKComponent*>(ComponentManager::Instance()->GetGKComponent<ISDKComponent>());
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(sdk->sdkPlatform, nullptr);
    EXPECT_EQ(SelfPlat().platName, "SelfPlat");
}

class PlatformIndex : public ::testing::Test {
protected:
    // Both the override and the cached index are static and would otherwise leak into later tests.
    ~PlatformIndex() override {
        engine::Application::SetPlatformOverride(std::nullopt);
        PhoneUtilTestAccess::Reset();
    }
    TestWorld tw;
};

TEST_F(PlatformIndex, IsDeterminedOnceOnAKnownPlatform) {
    struct Case {
        engine::RuntimePlatform platform;
        int32_t index;
        const char* logged;
    };
    for (const Case& c : {Case{engine::RuntimePlatform::Android, 1, "Android"},
                          Case{engine::RuntimePlatform::IPhonePlayer, 2, "IOS"},
                          Case{engine::RuntimePlatform::WindowsEditor, 3, "Window"}}) {
        PhoneUtilTestAccess::Reset();
        engine::Application::SetPlatformOverride(c.platform);
        // Cleared before each of the two calls, so the log checks speak of that call alone. The
        // first call logs the platform's name; the second returns the cached index without it.
        tw.log().Clear();
        EXPECT_EQ(PhoneUtil::GetPlatformIndex(), c.index);
        EXPECT_TRUE(tw.Logged(c.logged));
        EXPECT_TRUE(tw.Logged("physicalAddress:"));
        tw.log().Clear();
        EXPECT_EQ(PhoneUtil::GetPlatformIndex(), c.index);
        EXPECT_FALSE(tw.Logged(c.logged));
        EXPECT_TRUE(tw.Logged("physicalAddress:"));  // the interfaces are listed every time
    }
}

// 0 is also the value of the reset cache, so asking twice shows that the answer stays 0.
TEST_F(PlatformIndex, IsZeroElsewhere) {
    PhoneUtilTestAccess::Reset();
    engine::Application::SetPlatformOverride(engine::RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(PhoneUtil::GetPlatformIndex(), 0);
    EXPECT_EQ(PhoneUtil::GetPlatformIndex(), 0);
}

TEST(DeviceId, IsOneEmptyTextForTheRun) {
    EXPECT_TRUE(PhoneUtil::GetDeviceID().empty());
    // Equal addresses show that one stored string is returned by reference, not a new one per
    // call.
    EXPECT_EQ(&PhoneUtil::GetDeviceID(), &PhoneUtil::GetDeviceID());
}

}  // namespace
}  // namespace gk
