/*
 * Ties the settings' enums to their texts in the backend's JSON, and each JSON key to the member
 * it fills. Every enum has one table of value and text pairs, which toString reads in one
 * direction and the matching FromString function in the other. codingKeys() takes its key texts
 * from the same table, so a key is spelled in one place.
 */
#include "App/Backend/Settings.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

#include <utility>

namespace Backend {

namespace {


using Duration = Settings::RecommendedOnboardingDurationType;
using Position = Settings::UserTrackingPopupPosition;
using Keys = Settings::CodingKeys;

// The numeric durations are texts as well: m15 pairs with the string "15", because the raw value
// of this enum is a std::string.
constexpr std::pair<Duration, std::string_view> durationTexts[] = {
    {Duration::computed, "computed"}, {Duration::m15, "15"}, {Duration::m30, "30"}};
constexpr std::pair<Position, std::string_view> positionTexts[] = {{Position::afterToS, "after_tos"}};
constexpr std::pair<Settings::CourseUIName, std::string_view> courseNameTexts[] = {
    {Settings::CourseUIName::course, "course"}, {Settings::CourseUIName::challenge, "challenge"}};
// A new setting needs an entry here as well as in CodingKeys and in codingKeys(), which gets its
// text through this table.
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

std::string_view toString(Duration value) { return Runtime::toRawText(durationTexts, value); }
// The optional result leaves room for a text that the table does not hold.
std::optional<Duration> recommendedOnboardingDurationTypeFromString(std::string_view text) {
    return Runtime::fromRawText(durationTexts, text);
}
std::string_view toString(Position value) { return Runtime::toRawText(positionTexts, value); }
std::optional<Position> userTrackingPopupPositionFromString(std::string_view text) {
    return Runtime::fromRawText(positionTexts, text);
}
std::string_view toString(Settings::CourseUIName value) { return Runtime::toRawText(courseNameTexts, value); }
std::optional<Settings::CourseUIName> courseUINameFromString(std::string_view text) {
    return Runtime::fromRawText(courseNameTexts, text);
}
std::string_view toString(Keys key) { return Runtime::toRawText(keyTexts, key); }
std::optional<Keys> codingKeyFromString(std::string_view text) { return Runtime::fromRawText(keyTexts, text); }

// Pairs each key's text with a pointer to the member it belongs to. The order is that of
// CodingKeys, not of the struct: recommendedOnboardingDuration stands second here and fourth among
// the members.
const Foundation::CodingKeys<Settings>& Settings::codingKeys() {
    // In coding-key order, so that the first bad key is the one reported.
    static const Foundation::CodingKeys<Settings> keys{
        {toString(Keys::instagramURL), &Settings::instagramURL},
        {toString(Keys::recommendedOnboardingDuration), &Settings::recommendedOnboardingDuration},
        {toString(Keys::remindersAvailable), &Settings::remindersAvailable},
        {toString(Keys::rebrandCoursesToChallenges), &Settings::rebrandCoursesToChallenges},
        {toString(Keys::userTrackingPopupEnabled), &Settings::userTrackingPopupEnabled},
        {toString(Keys::userTrackingPopupPosition), &Settings::userTrackingPopupPosition},
        {toString(Keys::isTrackingConsentEnabled), &Settings::isTrackingConsentEnabled},
        {toString(Keys::privacyBannerCloseButtonAlpha), &Settings::privacyBannerCloseButtonAlpha},
    };
    // The table is built on the first call and shared by reference afterwards.
    return keys;
}

} // namespace Backend
