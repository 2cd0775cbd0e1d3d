/*
 * Declares the remote settings with what the JSON coder needs to read them: a type name, a table
 * from key to member, and raw texts for the enums. The RawRepresentable specialisations at the end
 * forward to the toString and FromString functions declared before them, so the texts themselves
 * live in the source file alone. They stand outside the Backend namespace because they specialise
 * a template of Foundation.
 */
#pragma once

#include "App/Models/Level.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Backend {

// The app's remote settings, read from the "settings" object of the backend's
// set-up answer beside the framework's own keys (which it ignores).
struct Settings {
    static constexpr std::string_view typeName = "Settings";

    enum class RecommendedOnboardingDurationType { computed, m15, m30 };
    enum class UserTrackingPopupPosition { afterToS };
    // No field holds this type: courseUIName() derives it from rebrandCoursesToChallenges.
    enum class CourseUIName { course, challenge };

    // The coding keys in coding order.
    enum class CodingKeys {
        // This order decides which bad key is reported first, so codingKeys() has to list its
        // entries in the same sequence.
        instagramURL,
        recommendedOnboardingDuration,
        remindersAvailable,
        rebrandCoursesToChallenges,
        userTrackingPopupEnabled,
        userTrackingPopupPosition,
        isTrackingConsentEnabled,
        privacyBannerCloseButtonAlpha,
    };

    // The members stand in another order than CodingKeys, and a designated initialiser has to
    // follow this one. The bools, the double and the enums have no default value, so code that
    // makes a Settings by hand must set them before it reads or compares them.
    Foundation::URL instagramURL;
    bool remindersAvailable;
    bool rebrandCoursesToChallenges;
    RecommendedOnboardingDurationType recommendedOnboardingDuration;
    double privacyBannerCloseButtonAlpha;
    bool userTrackingPopupEnabled;
    UserTrackingPopupPosition userTrackingPopupPosition;
    bool isTrackingConsentEnabled;

    // The screens' wording switch.
    CourseUIName courseUIName() const {
        return rebrandCoursesToChallenges ? CourseUIName::challenge : CourseUIName::course;
    }

    // Maps each key's text to its member; a field left out of this table is not reached through
    // it.
    static const Foundation::CodingKeys<Settings>& codingKeys();

    // Field by field.
    friend bool operator==(const Settings&, const Settings&) = default;
};

std::string_view toString(Settings::RecommendedOnboardingDurationType value);
std::optional<Settings::RecommendedOnboardingDurationType> recommendedOnboardingDurationTypeFromString(std::string_view text);
std::string_view toString(Settings::UserTrackingPopupPosition value);
std::optional<Settings::UserTrackingPopupPosition> userTrackingPopupPositionFromString(std::string_view text);
std::string_view toString(Settings::CourseUIName value);
std::optional<Settings::CourseUIName> courseUINameFromString(std::string_view text);
std::string_view toString(Settings::CodingKeys key);
std::optional<Settings::CodingKeys> codingKeyFromString(std::string_view text);

} // namespace Backend

// The raw value is an owned std::string, so rawValue copies the view that toString returns. In the
// other direction the optional of the lookup is passed on unchanged, which leaves the handling of
// an unknown text to the caller.
template <>
struct Foundation::RawRepresentable<Backend::Settings::RecommendedOnboardingDurationType> {
    using RawValue = std::string;
    static std::string rawValue(Backend::Settings::RecommendedOnboardingDurationType value) {
        return std::string(Backend::toString(value));
    }
    static std::optional<Backend::Settings::RecommendedOnboardingDurationType> fromRawValue(const std::string& raw) {
        return Backend::recommendedOnboardingDurationTypeFromString(raw);
    }
};

template <>
struct Foundation::RawRepresentable<Backend::Settings::UserTrackingPopupPosition> {
    using RawValue = std::string;
    static std::string rawValue(Backend::Settings::UserTrackingPopupPosition value) {
        return std::string(Backend::toString(value));
    }
    static std::optional<Backend::Settings::UserTrackingPopupPosition> fromRawValue(const std::string& raw) {
        return Backend::userTrackingPopupPositionFromString(raw);
    }
};

// Gives the wording switch a raw text like the other enums, although it is not itself a coded
// member of Settings.
template <>
struct Foundation::RawRepresentable<Backend::Settings::CourseUIName> {
    using RawValue = std::string;
    static std::string rawValue(Backend::Settings::CourseUIName value) { return std::string(Backend::toString(value)); }
    static std::optional<Backend::Settings::CourseUIName> fromRawValue(const std::string& raw) {
        return Backend::courseUINameFromString(raw);
    }
};
