/*
 * Turns the machine field reported by uname into a PlatformName, and converts those cases to and
 * from their names. Two constant tables carry the data: one pairs a case with its name, the other
 * pairs hardware identifiers with a case, several identifiers often sharing one. The path for the
 * running machine is platform(), then a lookup of its text in the identifier table, with
 * notAvailable for a failed call or an unknown identifier. Nothing is cached, so the system is
 * asked again on each call.
 */
#include "Mornel/Sources/Extensions/UIDevicePlatform.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

#include <sys/utsname.h>

#include <array>
#include <cstring>
#include <utility>

namespace Mornel {
namespace {

using P = PlatformName;

// A new case needs a row here and a larger size, in this array and in cases below. Too many rows
// do not compile, but too few do: the rest would be filled with notAvailable and an empty name.
// The row order is also the order that allPlatformNames reports, so it has to follow the enum.
constexpr std::array<std::pair<P, std::string_view>, 63> names{{
    {P::notAvailable, "notAvailable"}, {P::iPhone2G, "iPhone2G"}, {P::iPhone3G, "iPhone3G"},
    {P::iPhone3GS, "iPhone3GS"}, {P::iPhone4, "iPhone4"}, {P::iPhone4S, "iPhone4S"}, {P::iPhone5, "iPhone5"},
    {P::iPhone5C, "iPhone5C"}, {P::iPhone5S, "iPhone5S"}, {P::iPhone6, "iPhone6"}, {P::iPhone6Plus, "iPhone6Plus"},
    {P::iPhone6S, "iPhone6S"}, {P::iPhone6SPlus, "iPhone6SPlus"}, {P::iPhone7, "iPhone7"},
    {P::iPhone7Plus, "iPhone7Plus"}, {P::iPhone8, "iPhone8"}, {P::iPhone8Plus, "iPhone8Plus"},
    {P::iPhoneX, "iPhoneX"}, {P::iPhoneXS, "iPhoneXS"}, {P::iPhoneXSMax, "iPhoneXSMax"}, {P::iPhoneXR, "iPhoneXR"},
    {P::iPhone11, "iPhone11"}, {P::iPhone11Pro, "iPhone11Pro"}, {P::iPhone11ProMax, "iPhone11ProMax"},
    {P::iPhone12Mini, "iPhone12Mini"}, {P::iPhone12, "iPhone12"}, {P::iPhone12Pro, "iPhone12Pro"},
    {P::iPhone12ProMax, "iPhone12ProMax"}, {P::iPhoneSE, "iPhoneSE"}, {P::iPhoneSE2, "iPhoneSE2"},
    {P::iPodTouch1G, "iPodTouch1G"}, {P::iPodTouch2G, "iPodTouch2G"}, {P::iPodTouch3G, "iPodTouch3G"},
    {P::iPodTouch4G, "iPodTouch4G"}, {P::iPodTouch5G, "iPodTouch5G"}, {P::iPodTouch6G, "iPodTouch6G"},
    {P::iPodTouch7G, "iPodTouch7G"}, {P::iPad, "iPad"}, {P::iPad2, "iPad2"}, {P::iPad3, "iPad3"},
    {P::iPad4, "iPad4"}, {P::iPad5, "iPad5"}, {P::iPad6, "iPad6"}, {P::iPad7, "iPad7"}, {P::iPad8, "iPad8"},
    {P::iPadMini, "iPadMini"}, {P::iPadMiniRetina, "iPadMiniRetina"}, {P::iPadMini3, "iPadMini3"},
    {P::iPadMini4, "iPadMini4"}, {P::iPadMini5, "iPadMini5"}, {P::iPadAir, "iPadAir"}, {P::iPadAir2, "iPadAir2"},
    {P::iPadAir3, "iPadAir3"}, {P::iPadAir4, "iPadAir4"}, {P::iPadPro9Inch, "iPadPro9Inch"},
    {P::iPadPro12Inch, "iPadPro12Inch"}, {P::iPadPro12Inch2, "iPadPro12Inch2"},
    {P::iPadPro10Inch, "iPadPro10Inch"}, {P::iPadPro11Inch, "iPadPro11Inch"},
    {P::iPadPro12Inch3, "iPadPro12Inch3"}, {P::iPadPro11Inch2, "iPadPro11Inch2"},
    {P::iPadPro12Inch4, "iPadPro12Inch4"}, {P::simulator, "simulator"},
}};

// Built from the name table at compile time, so the list of cases cannot drift from the names.
// Should names grow beyond this array, the write past its end makes the constant expression fail
// to compile.
constexpr std::array<P, 63> cases = [] {
    std::array<P, 63> all{};
    for (std::size_t i = 0; i < names.size(); ++i) all[i] = names[i].first;
    return all;
}();

// The hardware model identifiers of each model. "iPad5,12" (not "iPad6,12")
// belongs to iPad5: the table is kept as devices report it.
constexpr std::array<std::pair<std::string_view, P>, 111> identifiers{{
    {"iPhone1,1", P::iPhone2G}, {"iPhone1,2", P::iPhone3G}, {"iPhone2,1", P::iPhone3GS},
    {"iPhone3,1", P::iPhone4}, {"iPhone3,2", P::iPhone4}, {"iPhone3,3", P::iPhone4},
    {"iPhone4,1", P::iPhone4S}, {"iPhone5,1", P::iPhone5}, {"iPhone5,2", P::iPhone5},
    {"iPhone5,3", P::iPhone5C}, {"iPhone5,4", P::iPhone5C}, {"iPhone6,1", P::iPhone5S}, {"iPhone6,2", P::iPhone5S},
    {"iPhone7,2", P::iPhone6}, {"iPhone7,1", P::iPhone6Plus}, {"iPhone8,1", P::iPhone6S},
    {"iPhone8,2", P::iPhone6SPlus}, {"iPhone9,1", P::iPhone7}, {"iPhone9,3", P::iPhone7},
    {"iPhone9,2", P::iPhone7Plus}, {"iPhone9,4", P::iPhone7Plus}, {"iPhone10,1", P::iPhone8},
    {"iPhone10,4", P::iPhone8}, {"iPhone10,2", P::iPhone8Plus}, {"iPhone10,5", P::iPhone8Plus},
    {"iPhone10,3", P::iPhoneX}, {"iPhone10,6", P::iPhoneX}, {"iPhone11,2", P::iPhoneXS},
    {"iPhone11,4", P::iPhoneXSMax}, {"iPhone11,6", P::iPhoneXSMax}, {"iPhone11,8", P::iPhoneXR},
    {"iPhone12,1", P::iPhone11}, {"iPhone12,3", P::iPhone11Pro}, {"iPhone12,5", P::iPhone11ProMax},
    {"iPhone13,1", P::iPhone12Mini}, {"iPhone13,2", P::iPhone12}, {"iPhone13,3", P::iPhone12Pro},
    {"iPhone13,4", P::iPhone12ProMax}, {"iPhone8,4", P::iPhoneSE}, {"iPhone12,8", P::iPhoneSE2},
    {"iPod1,1", P::iPodTouch1G}, {"iPod2,1", P::iPodTouch2G}, {"iPod3,1", P::iPodTouch3G},
    {"iPod4,1", P::iPodTouch4G}, {"iPod5,1", P::iPodTouch5G}, {"iPod7,1", P::iPodTouch6G},
    {"iPod9,1", P::iPodTouch7G}, {"iPad1,1", P::iPad}, {"iPad1,2", P::iPad},
    {"iPad2,1", P::iPad2}, {"iPad2,2", P::iPad2}, {"iPad2,3", P::iPad2}, {"iPad2,4", P::iPad2},
    {"iPad3,1", P::iPad3}, {"iPad3,2", P::iPad3}, {"iPad3,3", P::iPad3},
    {"iPad3,4", P::iPad4}, {"iPad3,5", P::iPad4}, {"iPad3,6", P::iPad4},
    {"iPad6,11", P::iPad5}, {"iPad5,12", P::iPad5}, {"iPad7,5", P::iPad6}, {"iPad7,6", P::iPad6},
    {"iPad7,11", P::iPad7}, {"iPad7,12", P::iPad7}, {"iPad11,6", P::iPad8}, {"iPad11,7", P::iPad8},
    {"iPad2,5", P::iPadMini}, {"iPad2,6", P::iPadMini}, {"iPad2,7", P::iPadMini},
    {"iPad4,4", P::iPadMiniRetina}, {"iPad4,5", P::iPadMiniRetina}, {"iPad4,6", P::iPadMiniRetina},
    {"iPad4,7", P::iPadMini3}, {"iPad4,8", P::iPadMini3}, {"iPad5,1", P::iPadMini4}, {"iPad5,2", P::iPadMini4},
    {"iPad11,1", P::iPadMini5}, {"iPad11,2", P::iPadMini5},
    {"iPad4,1", P::iPadAir}, {"iPad4,2", P::iPadAir}, {"iPad4,3", P::iPadAir},
    {"iPad5,3", P::iPadAir2}, {"iPad5,4", P::iPadAir2}, {"iPad11,3", P::iPadAir3}, {"iPad11,4", P::iPadAir3},
    {"iPad13,1", P::iPadAir4}, {"iPad13,2", P::iPadAir4}, {"iPad6,3", P::iPadPro9Inch},
    {"iPad6,4", P::iPadPro9Inch}, {"iPad6,7", P::iPadPro12Inch}, {"iPad6,8", P::iPadPro12Inch},
    {"iPad7,1", P::iPadPro12Inch2}, {"iPad7,2", P::iPadPro12Inch2}, {"iPad7,3", P::iPadPro10Inch},
    {"iPad7,4", P::iPadPro10Inch}, {"iPad8,1", P::iPadPro11Inch}, {"iPad8,2", P::iPadPro11Inch},
    {"iPad8,3", P::iPadPro11Inch}, {"iPad8,4", P::iPadPro11Inch}, {"iPad8,5", P::iPadPro12Inch3},
    {"iPad8,6", P::iPadPro12Inch3}, {"iPad8,7", P::iPadPro12Inch3}, {"iPad8,8", P::iPadPro12Inch3},
    {"iPad8,9", P::iPadPro11Inch2}, {"iPad8,10", P::iPadPro11Inch2}, {"iPad8,11", P::iPadPro12Inch4},
    {"iPad8,12", P::iPadPro12Inch4}, {"i386", P::simulator}, {"x86_64", P::simulator}, {"arm64", P::simulator},
}};

} // namespace

// The span views a constant with static storage, so callers may keep it for the life of the
// process.
std::span<const PlatformName> allPlatformNames() {
    return cases;
}

std::string_view toString(PlatformName name) {
    return Runtime::toRawText(names, name);
}

// Takes case names, not hardware identifiers: "iPhone6S" is found here, while "iPhone8,1" is not
// and belongs to platformName, which maps it to that same case.
std::optional<PlatformName> platformNameFromString(std::string_view rawValue) {
    return Runtime::fromRawText(names, rawValue);
}

std::string platform(UnameFunction uname) {
    struct utsname system;
    // The loop below reads the whole machine field, so bytes that the call leaves unwritten must
    // be zero, or they would end up in the result.
    std::memset(&system, 0, sizeof system);
    // The parameter hides the system function of the same name, hence the `::`. A failed call
    // gives the empty text, which is not in the identifier table and so ends as notAvailable.
    if ((uname ? uname : &::uname)(&system) != 0) return {};
    // Every non-zero byte of the field, in order.
    std::string machine;
    // Zero bytes are skipped rather than taken as the end, so a field filled to its last byte
    // needs no terminator, and bytes that follow a zero are still collected.
    for (const char byte : system.machine)
        if (byte != '\0') machine.push_back(byte);
    return machine;
}

PlatformName platformName(std::string_view identifier) {
    // A processor name can match too: "x86_64" and "arm64" give simulator, while "aarch64" has no
    // row and gives notAvailable.
    return Runtime::valueFor(identifiers, identifier).value_or(PlatformName::notAvailable);
}

PlatformName platformName() {
    // The temporary string lives until the inner call has returned, and the result is a plain enum
    // value, so no view of the text outlives it.
    return platformName(platform());
}

} // namespace Mornel
