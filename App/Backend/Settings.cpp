#include "App/Backend/Settings.hpp"

#include "App/Models/ContentCodingSupport.hpp"
#include "App/Models/RawTextTable.hpp"

#include <utility>

namespace Backend {


namespace {

using Models::fromTable;
using Models::toTable;

using Duration = Settings::RecommendedOnboardingDurationType;
using Position = Settings::UserTrackingPopupPosition;
using Keys = Settings::CodingKeys;

constexpr std::pair<Duration, std::string_view> durationTexts[] = {
    {Duration::computed, "computed"}, {Duration::m15, "15"}, {Duration::m30, "30"}};
constexpr std::pair<Position, std::string_view> positionTexts[] = {{Position::afterToS, "after_tos"}};
constexpr std::pair<Settings::CourseUIName, std::string_view> courseNameTexts[] = {
    {Settings::CourseUIName::course, "course"}, {Settings::CourseUIName::challenge, "challenge"}};
constexpr std::pair<Keys, std::string_view> keyTexts[] = {
    {Keys::instagramURL, "instagram_url"},
    {Keys::recommendedOnboardingDuration, "recommended_onboarding_duration"},
    {Keys::remindersAvailable, "reminders_available"},
    {Keys::rebrandCoursesToChallenges, "rebrand_courses_to_challenges"},
    {Keys::userTrackingPopupEnabled, "user_tracking_popup_enabled"},
    {Keys::userTrackingPopupPosition, "user_tracking_popup_position"},
    {Keys::isTrackingConsentEnabled, "is_tracking_consent_enabled"},
    {Keys::privacyBannerCloseButtonAlpha, "privacy_banner_close_button_alpha"},
};

} // namespace

std::string_view toString(Duration value) { return toTable(durationTexts, value); }
std::optional<Duration> recommendedOnboardingDurationTypeFromString(std::string_view text) {
    return fromTable(durationTexts, text);
}
std::string_view toString(Position value) { return toTable(positionTexts, value); }
std::optional<Position> userTrackingPopupPositionFromString(std::string_view text) {
    return fromTable(positionTexts, text);
}
std::string_view toString(Settings::CourseUIName value) { return toTable(courseNameTexts, value); }
std::optional<Settings::CourseUIName> courseUINameFromString(std::string_view text) {
    return fromTable(courseNameTexts, text);
}
std::string_view toString(Keys key) { return toTable(keyTexts, key); }
std::optional<Keys> codingKeyFromString(std::string_view text) { return fromTable(keyTexts, text); }

Foundation::Decoded<Settings> Settings::decode(const Foundation::Decoder& decoder) {
    // Read in coding-key order, so that the first bad key is the one reported.
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, instagram, Foundation::URL, toString(Keys::instagramURL));
    ZAVE_DECODE(c, duration, Duration, toString(Keys::recommendedOnboardingDuration));
    ZAVE_DECODE(c, reminders, bool, toString(Keys::remindersAvailable));
    ZAVE_DECODE(c, rebrand, bool, toString(Keys::rebrandCoursesToChallenges));
    ZAVE_DECODE(c, popupEnabled, bool, toString(Keys::userTrackingPopupEnabled));
    ZAVE_DECODE(c, position, Position, toString(Keys::userTrackingPopupPosition));
    ZAVE_DECODE(c, consent, bool, toString(Keys::isTrackingConsentEnabled));
    ZAVE_DECODE(c, alpha, double, toString(Keys::privacyBannerCloseButtonAlpha));
    return Settings{std::move(*instagram), *reminders, *rebrand, *duration, *alpha, *popupEnabled, *position, *consent};
}

Foundation::EncodeResult Settings::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, toString(Keys::instagramURL), instagramURL);
    ZAVE_ENCODE(c, toString(Keys::recommendedOnboardingDuration), recommendedOnboardingDuration);
    ZAVE_ENCODE(c, toString(Keys::remindersAvailable), remindersAvailable);
    ZAVE_ENCODE(c, toString(Keys::rebrandCoursesToChallenges), rebrandCoursesToChallenges);
    ZAVE_ENCODE(c, toString(Keys::userTrackingPopupEnabled), userTrackingPopupEnabled);
    ZAVE_ENCODE(c, toString(Keys::userTrackingPopupPosition), userTrackingPopupPosition);
    ZAVE_ENCODE(c, toString(Keys::isTrackingConsentEnabled), isTrackingConsentEnabled);
    ZAVE_ENCODE(c, toString(Keys::privacyBannerCloseButtonAlpha), privacyBannerCloseButtonAlpha);
    return {};
}

} // namespace Backend
