/*
 * Tests the shared device object: its vendor identifier, version comparison, simulated version and
 * idiom, and forced orientation. The device and the ZAVE_ environment variables belong to the
 * whole process, so what one test leaves behind would reach the next. For that reason the tests
 * reset the simulation before relying on it, and put variables back or unset them after use.
 */
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

TEST(UIDevice, VendorIdentifierIsKeptPerInstall) {
    auto& device = UIKit::UIDevice::current();
    auto first = device.identifierForVendor();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(device.identifierForVendor(), first);

    const std::string home = TestSupport::sandboxRoot().string();
    // setenv copies the string, so the temporary path may die at the end of this statement.
    // Pointing the home elsewhere acts as a second install, and pointing it back must bring the
    // first identifier back.
    setenv("ZAVE_HOME", (TestSupport::sandboxRoot() / "another-install").c_str(), 1);
    auto other = device.identifierForVendor();
    setenv("ZAVE_HOME", home.c_str(), 1);
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(other, first);
    EXPECT_EQ(device.identifierForVendor(), first);

    std::ofstream(TestSupport::sandboxRoot() / "Library" / "Device" / "identifierForVendor") << "not an identifier";
    EXPECT_EQ(device.identifierForVendor(), std::nullopt) << "a damaged identifier is not silently replaced";
    EXPECT_FALSE(device.systemName().empty());
}

TEST(UIDevice, VersionsCompareNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Missing parts count as zero, so "13" equals "13.0" and "17.0.1" is later than "17". Parts
    // compare as numbers: 3 is less than 10, so "11.3" comes before "11.10", where comparing text
    // would say the opposite.
    for (auto c : std::initializer_list<Case>{{"13", "13.0", 0},
                                              {"13.1", "13.0.9", 1},
                                              {"12.4", "13", -1},
                                              {"18.0", "18", 0},
                                              {"11.3", "11.10", -1},
                                              {"17.0.1", "17", 1}})
        EXPECT_EQ(UIKit::UIDevice::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UIDevice, VersionAndIdiomComeFromTheSettingsUnlessSet) {
    auto& device = UIKit::UIDevice::current();
    device.resetSimulation();
    setenv("ZAVE_OS_VERSION", "13.0", 1);
    setenv("ZAVE_DEVICE_IDIOM", "pad", 1);
    EXPECT_EQ(device.systemVersion(), "13.0");
    EXPECT_TRUE(device.systemVersionAtLeast("13"));
    EXPECT_FALSE(device.systemVersionAtLeast("13.1"));
    EXPECT_EQ(device.userInterfaceIdiom(), UIKit::UIUserInterfaceIdiom::pad);
    // The variables still say 13.0 and pad at this point, so the checks that follow show that
    // values set on the device win over them.
    device.setSystemVersion("18.1");
    device.setUserInterfaceIdiom(UIKit::UIUserInterfaceIdiom::phone);
    EXPECT_TRUE(device.systemVersionAtLeast("18"));
    EXPECT_EQ(device.userInterfaceIdiom(), UIKit::UIUserInterfaceIdiom::phone);
    // Both steps are needed: the reset drops the values set by hand, and without the variables the
    // device falls back to 17.0 and phone.
    unsetenv("ZAVE_OS_VERSION");
    unsetenv("ZAVE_DEVICE_IDIOM");
    device.resetSimulation();
    EXPECT_EQ(device.systemVersion(), "17.0");
    EXPECT_EQ(device.userInterfaceIdiom(), UIKit::UIUserInterfaceIdiom::phone);
}

TEST(UIDevice, OrientationIsForcedThroughTheOrientationKey) {
    auto& device = UIKit::UIDevice::current();
    device.resetSimulation();
    int changes = 0;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        UIKit::UIDevice::orientationDidChangeNotification, nullptr, nullptr, [&](const auto&) { ++changes; });
    device.setValue(3, "orientation");
    EXPECT_EQ(device.orientation(), UIKit::UIDeviceOrientation::landscapeLeft);
    // None of these three may notify: 9 is not accepted as an orientation, the second key is a
    // different one, and the last repeats the current value. Only the first 3 and the later 1
    // count, which makes two changes.
    device.setValue(9, "orientation");
    device.setValue(1, "another key");
    device.setValue(3, "orientation");
    EXPECT_EQ(device.orientation(), UIKit::UIDeviceOrientation::landscapeLeft);
    device.setValue(1, "orientation");
    EXPECT_EQ(device.orientation(), UIKit::UIDeviceOrientation::portrait);
    EXPECT_EQ(changes, 2);
    // The block captures the local counter by reference, so it must be unregistered before this
    // function returns.
    Foundation::NotificationCenter::defaultCenter().removeObserver(token.get());
}
