#include "Platform/UIKit/UIDevice.hpp"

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
