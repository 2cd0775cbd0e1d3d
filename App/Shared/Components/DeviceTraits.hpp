#pragma once

#include "Mornel/Sources/Extensions/UIDevicePlatform.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

#include <map>
#include <string>
#include <string_view>

namespace Components {

// Device facts by which screens pick sizes, computed once per process.
struct DeviceTraits {
    bool isIPhoneX = false;
    bool isPad = false;
    bool isFourInchPhone = false;
    bool isFourPointSevenInchPhone = false;
    bool isIOS11 = false;

    // The traits of this device, computed on first use and kept.
    static const DeviceTraits& current();

    // The traits for a platform, interface idiom, system version and process
    // environment. On the simulator the model comes from
    // "SIMULATOR_MODEL_IDENTIFIER"; without it the model is unknown.
    static DeviceTraits make(Mornel::PlatformName platform, UIKit::UIUserInterfaceIdiom idiom,
                             std::string_view systemVersion, const std::map<std::string, std::string>& environment);

    // The platform of a simulator's model identifier; notAvailable for an
    // identifier the table does not list.
    static Mornel::PlatformName platformName(std::string_view modelIdentifier);

    friend bool operator==(const DeviceTraits&, const DeviceTraits&) = default;
};

} // namespace Components
