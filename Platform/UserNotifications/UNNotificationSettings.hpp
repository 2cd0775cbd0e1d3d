/*
 * Defines the value types that carry notification permission and settings. Options are sets of
 * bits in a 32-bit number, joined with | and tested with contains, and each kind of option has its
 * own tag type so that two kinds cannot be mixed. A settings value is a plain snapshot that starts
 * undecided, with nothing supported, until code fills it in.
 */
#pragma once

#include <cstdint>

namespace UserNotifications {

// A set of option bits with the platform's values.
template <class Tag>
struct OptionBits {
    std::uint32_t rawValue = 0;

    // True only when all bits of `other` are set: 5 (badge and alert) contains 4, since 5 & 4 is
    // 4, but not 6, since 5 & 6 is 4. The empty set is contained in every set.
    constexpr bool contains(OptionBits other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    friend constexpr OptionBits operator|(OptionBits a, OptionBits b) { return {a.rawValue | b.rawValue}; }
    constexpr OptionBits& operator|=(OptionBits other) { rawValue |= other.rawValue; return *this; }
    friend constexpr bool operator==(OptionBits, OptionBits) = default;
};

struct UNAuthorizationOptionsTag;
using UNAuthorizationOptions = OptionBits<UNAuthorizationOptionsTag>;
namespace UNAuthorizationOption {
inline constexpr UNAuthorizationOptions badge{1};
inline constexpr UNAuthorizationOptions sound{2};
inline constexpr UNAuthorizationOptions alert{4};
inline constexpr UNAuthorizationOptions carPlay{8};
inline constexpr UNAuthorizationOptions criticalAlert{16};
inline constexpr UNAuthorizationOptions providesAppNotificationSettings{32};
inline constexpr UNAuthorizationOptions provisional{64};
} // namespace UNAuthorizationOption

// A separate tag matters because the same bit differs in meaning between the kinds: 8 is carPlay
// above but list here.
struct UNNotificationPresentationOptionsTag;
using UNNotificationPresentationOptions = OptionBits<UNNotificationPresentationOptionsTag>;
namespace UNNotificationPresentationOption {
inline constexpr UNNotificationPresentationOptions badge{1};
inline constexpr UNNotificationPresentationOptions sound{2};
inline constexpr UNNotificationPresentationOptions alert{4};
inline constexpr UNNotificationPresentationOptions list{8};
inline constexpr UNNotificationPresentationOptions banner{16};
} // namespace UNNotificationPresentationOption

enum class UNAuthorizationStatus { notDetermined = 0, denied = 1, authorized = 2, provisional = 3, ephemeral = 4 };
enum class UNNotificationSetting { notSupported = 0, disabled = 1, enabled = 2 };

struct UNNotificationSettings {
    UNAuthorizationStatus authorizationStatus = UNAuthorizationStatus::notDetermined;
    UNNotificationSetting alertSetting = UNNotificationSetting::notSupported;
    UNNotificationSetting badgeSetting = UNNotificationSetting::notSupported;
    UNNotificationSetting soundSetting = UNNotificationSetting::notSupported;
    // Whether the app asked for permission with providesAppNotificationSettings.
    bool providesAppNotificationSettings = false;

    // Compares field by field, so two snapshots are equal only when every setting agrees.
    friend bool operator==(const UNNotificationSettings&, const UNNotificationSettings&) = default;
};

} // namespace UserNotifications
