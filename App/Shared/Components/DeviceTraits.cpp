/*
 * Reduces the device's model, interface idiom and system version to a few yes-or-no facts for
 * layout code. current() gathers the real values and passes them to make(), which depends on its
 * arguments alone and so can be run for any device. On the simulator make() first replaces the
 * platform with the one that platformName() finds in the table for the simulated model. A model
 * the table does not list leaves the phone traits false, while isPad and isIOS11 still hold, as
 * they do not come from the model.
 */
#include "App/Shared/Components/DeviceTraits.hpp"

#include "Platform/Foundation/System/ProcessInfo.hpp"

#include <array>
#include <initializer_list>

namespace Components {

namespace {

using Mornel::PlatformName;

struct Row {
    const char* identifier;
    PlatformName platform;
};

// The size has to match the number of rows: too many rows do not compile, but too few leave rows
// with a null identifier, which platformName() would then compare against. The order is free,
// since no identifier occurs twice.
constexpr std::array<Row, 66> kModels{{
    {"i386", PlatformName::simulator},         {"x86_64", PlatformName::simulator},
    {"iPhone1,1", PlatformName::iPhone2G},     {"iPhone1,2", PlatformName::iPhone3G},
    {"iPhone2,1", PlatformName::iPhone3GS},    {"iPhone3,1", PlatformName::iPhone4},
    {"iPhone3,2", PlatformName::iPhone4},      {"iPhone3,3", PlatformName::iPhone4},
    {"iPhone4,1", PlatformName::iPhone4S},     {"iPhone5,1", PlatformName::iPhone5},
    {"iPhone5,2", PlatformName::iPhone5},      {"iPhone5,3", PlatformName::iPhone5C},
    {"iPhone5,4", PlatformName::iPhone5C},     {"iPhone6,1", PlatformName::iPhone5S},
    {"iPhone6,2", PlatformName::iPhone5S},     {"iPhone7,2", PlatformName::iPhone6},
    {"iPhone7,1", PlatformName::iPhone6Plus},  {"iPhone8,1", PlatformName::iPhone6S},
    {"iPhone8,2", PlatformName::iPhone6SPlus}, {"iPhone8,4", PlatformName::iPhoneSE},
    {"iPhone9,1", PlatformName::iPhone7},      {"iPhone9,3", PlatformName::iPhone7},
    {"iPhone9,2", PlatformName::iPhone7Plus},  {"iPhone9,4", PlatformName::iPhone7Plus},
    {"iPhone10,1", PlatformName::iPhone8},     {"iPhone10,4", PlatformName::iPhone8},
    {"iPhone10,2", PlatformName::iPhone8Plus}, {"iPhone10,5", PlatformName::iPhone8Plus},
    {"iPhone10,3", PlatformName::iPhoneX},     {"iPhone10,6", PlatformName::iPhoneX},
    {"iPod1,1", PlatformName::iPodTouch1G},    {"iPod2,1", PlatformName::iPodTouch2G},
    {"iPod3,1", PlatformName::iPodTouch3G},    {"iPod4,1", PlatformName::iPodTouch4G},
    {"iPod5,1", PlatformName::iPodTouch5G},    {"iPad1,1", PlatformName::iPad},
    {"iPad1,2", PlatformName::iPad},           {"iPad2,1", PlatformName::iPad2},
    {"iPad2,2", PlatformName::iPad2},          {"iPad2,3", PlatformName::iPad2},
    {"iPad2,4", PlatformName::iPad2},          {"iPad2,5", PlatformName::iPadMini},
    {"iPad2,6", PlatformName::iPadMini},       {"iPad2,7", PlatformName::iPadMini},
    {"iPad3,1", PlatformName::iPad3},          {"iPad3,2", PlatformName::iPad3},
    {"iPad3,3", PlatformName::iPad3},          {"iPad3,4", PlatformName::iPad4},
    {"iPad3,5", PlatformName::iPad4},          {"iPad3,6", PlatformName::iPad4},
    {"iPad4,1", PlatformName::iPadAir},        {"iPad4,2", PlatformName::iPadAir},
    {"iPad4,3", PlatformName::iPadAir},        {"iPad4,4", PlatformName::iPadMiniRetina},
    {"iPad4,5", PlatformName::iPadMiniRetina}, {"iPad4,6", PlatformName::iPadMiniRetina},
    {"iPad4,7", PlatformName::iPadMini3},      {"iPad4,8", PlatformName::iPadMini3},
    {"iPad5,1", PlatformName::iPadMini4},      {"iPad5,2", PlatformName::iPadMini4},
    {"iPad5,3", PlatformName::iPadAir2},       {"iPad5,4", PlatformName::iPadAir2},
    {"iPad6,3", PlatformName::iPadPro9Inch},   {"iPad6,4", PlatformName::iPadPro9Inch},
    {"iPad6,7", PlatformName::iPadPro12Inch},  {"iPad6,8", PlatformName::iPadPro12Inch},
}};

// Compares whole names, so "iPhone6S" does not match "iPhone6SPlus".
bool isOneOf(std::string_view raw, std::initializer_list<std::string_view> names) {
    for (auto name : names)
        if (raw == name) return true;
    return false;
}

} // namespace

Mornel::PlatformName DeviceTraits::platformName(std::string_view modelIdentifier) {
    // Identifiers have to match exactly, so "iPhone1,1" is not confused with "iPhone10,1".
    // "iPhone10,6" gives iPhoneX, and "iPhone11,2", which has no row, falls through to
    // notAvailable.
    for (const auto& row : kModels)
        if (modelIdentifier == row.identifier) return row.platform;
    return PlatformName::notAvailable;
}

DeviceTraits DeviceTraits::make(Mornel::PlatformName platform, UIKit::UIUserInterfaceIdiom idiom,
                                std::string_view systemVersion,
                                const std::map<std::string, std::string>& environment) {
    // Has to come before the name is taken below; otherwise a simulated phone would be judged as
    // the simulator itself and match none of the phone names.
    if (platform == PlatformName::simulator) {
        auto model = environment.find("SIMULATOR_MODEL_IDENTIFIER");
        platform = model == environment.end() ? PlatformName::notAvailable : platformName(model->second);
    }
    // The phone traits compare against the text from Mornel::toString(), so a changed spelling
    // there turns them false without any compile error.
    const std::string_view raw = Mornel::toString(platform);
    DeviceTraits traits;
    traits.isIPhoneX = raw == "iPhoneX";
    traits.isPad = idiom == UIKit::UIUserInterfaceIdiom::pad;
    traits.isFourInchPhone = isOneOf(raw, {"iPhone5", "iPhone5C", "iPhone5S", "iPhoneSE"});
    traits.isFourPointSevenInchPhone = isOneOf(raw, {"iPhone8", "iPhone7", "iPhone6S", "iPhone6"});
    // The dot is part of the test: "11.4" matches, a bare "11" does not. A text shorter than three
    // characters is compared as it is, since substr() stops at its end.
    traits.isIOS11 = systemVersion.substr(0, 3) == "11.";
    return traits;
}

const DeviceTraits& DeviceTraits::current() {
    // A local static is initialised once, even when several threads make the first call together.
    // Later changes to the environment are not picked up.
    static const DeviceTraits traits = [] {
        auto& device = UIKit::UIDevice::current();
        return make(Mornel::platformName(), device.userInterfaceIdiom(), device.systemVersion(),
                    Foundation::ProcessInfo::processInfo().environment());
    }();
    return traits;
}

} // namespace Components
