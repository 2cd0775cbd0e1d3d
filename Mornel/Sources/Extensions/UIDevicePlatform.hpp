#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct utsname;

namespace Mornel {

// The named device models of the hardware model identifier table; each case's
// raw text is its own name.
enum class PlatformName {
    notAvailable,
    iPhone2G, iPhone3G, iPhone3GS, iPhone4, iPhone4S, iPhone5, iPhone5C, iPhone5S,
    iPhone6, iPhone6Plus, iPhone6S, iPhone6SPlus, iPhone7, iPhone7Plus, iPhone8, iPhone8Plus,
    iPhoneX, iPhoneXS, iPhoneXSMax, iPhoneXR, iPhone11, iPhone11Pro, iPhone11ProMax,
    iPhone12Mini, iPhone12, iPhone12Pro, iPhone12ProMax, iPhoneSE, iPhoneSE2,
    iPodTouch1G, iPodTouch2G, iPodTouch3G, iPodTouch4G, iPodTouch5G, iPodTouch6G, iPodTouch7G,
    iPad, iPad2, iPad3, iPad4, iPad5, iPad6, iPad7, iPad8,
    iPadMini, iPadMiniRetina, iPadMini3, iPadMini4, iPadMini5,
    iPadAir, iPadAir2, iPadAir3, iPadAir4,
    iPadPro9Inch, iPadPro12Inch, iPadPro12Inch2, iPadPro10Inch, iPadPro11Inch, iPadPro12Inch3,
    iPadPro11Inch2, iPadPro12Inch4,
    simulator,
};

// Every case, in declared order.
std::span<const PlatformName> allPlatformNames();

// The raw text (the case's name) and back; fromString accepts exactly a case name.
std::string_view toString(PlatformName name);
std::optional<PlatformName> platformNameFromString(std::string_view rawValue);

// The hardware model identifier of the machine the process runs on: the
// machine-name field of the system's identification (uname), which on Linux
// is the processor architecture, such as "x86_64" or "aarch64". The system
// call can be replaced, for tests.
using UnameFunction = int (*)(struct utsname*);
std::string platform(UnameFunction uname = nullptr);

// The case of an identifier by exact, case-sensitive equality; notAvailable
// for any identifier not in the table.
PlatformName platformName(std::string_view identifier);
// The case of this machine's identifier.
PlatformName platformName();

} // namespace Mornel
