#include "App/Backend/Settings.hpp"

#include "Mivell/Sources/Components/RemoteContents/Internals/ResourceCodingImpl.hpp"

#include <utility>

namespace Backend {

using Mivell::Internals::Json;

namespace {

template <class E, std::size_t N>
std::optional<E> fromTable(const std::pair<E, std::string_view> (&table)[N], std::string_view text) {
    for (const auto& [value, raw] : table)
        if (raw == text) return value;
    return std::nullopt;
}

template <class E, std::size_t N>
std::string_view toTable(const std::pair<E, std::string_view> (&table)[N], E value) {
    for (const auto& [candidate, raw] : table)
        if (candidate == value) return raw;
    return {};
}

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

Settings Settings::decode(const Mivell::Internals::ObjectReader& r) {
    // Read in coding-key order, so that the first bad key is the one reported.
    Foundation::URL instagram = r.url(toString(Keys::instagramURL));
    const Duration duration = r.rawValue<Duration>(toString(Keys::recommendedOnboardingDuration),
                                                   &recommendedOnboardingDurationTypeFromString,
                                                   "RecommendedOnboardingDurationType");
    const bool reminders = r.boolean(toString(Keys::remindersAvailable));
    const bool rebrand = r.boolean(toString(Keys::rebrandCoursesToChallenges));
    const bool popupEnabled = r.boolean(toString(Keys::userTrackingPopupEnabled));
    const Position position = r.rawValue<Position>(toString(Keys::userTrackingPopupPosition),
                                                   &userTrackingPopupPositionFromString, "UserTrackingPopupPosition");
    const bool consent = r.boolean(toString(Keys::isTrackingConsentEnabled));
    const double alpha = r.number(toString(Keys::privacyBannerCloseButtonAlpha));
    return Settings{std::move(instagram), reminders, rebrand, duration, alpha, popupEnabled, position, consent};
}

void Settings::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set(toString(Keys::instagramURL), instagramURL);
    w.set(toString(Keys::recommendedOnboardingDuration), Json(toString(recommendedOnboardingDuration)));
    w.set(toString(Keys::remindersAvailable), Json(remindersAvailable));
    w.set(toString(Keys::rebrandCoursesToChallenges), Json(rebrandCoursesToChallenges));
    w.set(toString(Keys::userTrackingPopupEnabled), Json(userTrackingPopupEnabled));
    w.set(toString(Keys::userTrackingPopupPosition), Json(toString(userTrackingPopupPosition)));
    w.set(toString(Keys::isTrackingConsentEnabled), Json(isTrackingConsentEnabled));
    w.set(toString(Keys::privacyBannerCloseButtonAlpha), Json(privacyBannerCloseButtonAlpha));
}

tl::expected<Settings, Foundation::Error> Settings::fromJSON(std::string_view json) {
    return Mivell::Internals::decodeJSON<Settings>(json);
}

std::string Settings::toJSON() const { return Mivell::Internals::encodeJSON(*this); }

} // namespace Backend

MIVELL_RECORD_CODING(::Backend::Settings);
