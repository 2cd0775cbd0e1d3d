/*
 * Checks the path from the system's machine identifier to a platform name. One test looks
 * identifiers up in the table, the next converts the enumeration to text and back, and the last
 * passes replacement identification functions to platform() before comparing its default result
 * with a direct uname call. The tests share no changing state, so their order doesn't matter.
 */
#include "Mornel/Sources/Extensions/UIDevicePlatform.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstring>
#include <set>
#include <string>

using P = Mornel::PlatformName;

// Identifiers must match in full: "iphone1,1" differs in case and "iPhone13,4 " ends in a space,
// so both give notAvailable.
TEST(UIDevicePlatform, TableEntriesIncludingItsQuirks) {
    struct Case {
        const char* identifier;
        P name;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"iPhone13,4", P::iPhone12ProMax}, {"iPhone13,1", P::iPhone12Mini}, {"iPhone7,1", P::iPhone6Plus},
             {"iPhone7,2", P::iPhone6},          {"iPhone8,4", P::iPhoneSE},     {"iPhone12,8", P::iPhoneSE2},
             {"iPhone1,1", P::iPhone2G},         {"iPhone10,6", P::iPhoneX},     {"iPod7,1", P::iPodTouch6G},
             {"iPod9,1", P::iPodTouch7G},        {"iPad6,11", P::iPad5},         {"iPad5,12", P::iPad5},
             {"iPad6,12", P::notAvailable},      {"iPad5,1", P::iPadMini4},      {"iPad8,10", P::iPadPro11Inch2},
             {"iPad8,12", P::iPadPro12Inch4},    {"iPad13,2", P::iPadAir4},      {"x86_64", P::simulator},
             {"i386", P::simulator},             {"arm64", P::simulator},        {"aarch64", P::notAvailable},
             {"iPhone14,2", P::notAvailable},    {"iphone1,1", P::notAvailable}, {"iPhone13,4 ", P::notAvailable},
             {"", P::notAvailable},
         })
        EXPECT_EQ(Mornel::platformName(c.identifier), c.name) << c.identifier;
}

TEST(UIDevicePlatform, RawTextsAreTheCaseNames) {
    const auto all = Mornel::allPlatformNames();
    ASSERT_EQ(all.size(), 63u);
    EXPECT_EQ(all.front(), P::notAvailable);
    EXPECT_EQ(all.back(), P::simulator);
    std::set<std::string_view> texts;
    for (const auto name : all) {
        texts.insert(Mornel::toString(name));
        EXPECT_EQ(Mornel::platformNameFromString(Mornel::toString(name)), name) << Mornel::toString(name);
    }
    // Equal sizes prove that no two cases share a text, which the conversion back from text relies
    // on.
    EXPECT_EQ(texts.size(), all.size());
    EXPECT_EQ(Mornel::toString(P::iPhoneXSMax), "iPhoneXSMax");
    EXPECT_EQ(Mornel::platformNameFromString("iPhoneXSMax"), P::iPhoneXSMax);
    // The reverse lookup takes case names, not machine identifiers, and an unknown text gives
    // nullopt rather than notAvailable.
    EXPECT_EQ(Mornel::platformNameFromString("iPhone11,4"), std::nullopt);
    EXPECT_EQ(Mornel::platformNameFromString("iphonexsmax"), std::nullopt);
}

namespace {
int fakeIPhone(struct utsname* system) {
    std::strcpy(system->machine, "iPhone13,4");
    return 0;
}
// A field that fills all of its bytes has no terminating zero.
int fullField(struct utsname* system) {
    // platform() must stop at the field's size here, since a read up to a zero byte would run past
    // the array.
    std::memset(system->machine, 'x', sizeof system->machine);
    return 0;
}
} // namespace

TEST(UIDevicePlatform, MachineNameComesFromTheSystemIdentification) {
    EXPECT_EQ(Mornel::platform(&fakeIPhone), "iPhone13,4");
    EXPECT_EQ(Mornel::platform(&fullField), std::string(sizeof(utsname::machine), 'x'));

    struct utsname system {};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(Mornel::platform(), system.machine);
    EXPECT_FALSE(Mornel::platform().empty());
    EXPECT_EQ(Mornel::platformName(), Mornel::platformName(system.machine));
}
