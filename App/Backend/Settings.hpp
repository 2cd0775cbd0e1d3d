#pragma once

#include "App/Models/Level.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/URL.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Mivell::Internals {
class ObjectReader;
class ObjectWriter;
} // namespace Mivell::Internals

namespace Backend {

// The app's remote settings, read from the "settings" object of the backend's
// set-up answer beside the framework's own keys (which it ignores).
struct Settings {
    static constexpr std::string_view typeName = "Settings";

    enum class RecommendedOnboardingDurationType { computed, m15, m30 };
    enum class UserTrackingPopupPosition { afterToS };
    enum class CourseUIName { course, challenge };

    // The coding keys in coding order.
    enum class CodingKeys {
        instagramURL,
        recommendedOnboardingDuration,
        remindersAvailable,
        rebrandCoursesToChallenges,
        userTrackingPopupEnabled,
        userTrackingPopupPosition,
        isTrackingConsentEnabled,
        privacyBannerCloseButtonAlpha,
    };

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

    static Settings decode(const Mivell::Internals::ObjectReader& reader);
    void encode(Mivell::Internals::ObjectWriter& writer) const;

    // The JSON object (other keys are ignored); a failure names the first bad key.
    static tl::expected<Settings, Foundation::Error> fromJSON(std::string_view json);
    std::string toJSON() const;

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
