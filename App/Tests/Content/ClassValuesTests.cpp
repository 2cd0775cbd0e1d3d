/*
 * Checks the content models and remote settings against the JSON and raw strings they are read
 * from. Enumerations are converted both ways, classes and settings are encoded and decoded again,
 * and each record is then damaged one key at a time to see that decoding fails. The tests share
 * small builders that return a fresh value per call, so a change made in one case does not reach
 * the next.
 */
#include "App/Backend/Settings.hpp"
#include "App/Models/Level.hpp"
#include "App/Models/ZaveClass.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Tools/TestSupport/Coding.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;
using namespace Models;

namespace {

using TestSupport::decode;
using TestSupport::encode;
// Dereferences without a check, so it is only for text that is known to parse as a URL.
Foundation::URL url(const char* text) { return *Foundation::URL::string(text); }
}

TEST(ContentEnumerations, RawValuesBothWays) {
    // An empty back means the raw text must be rejected; otherwise it is the text the value must
    // turn into again.
    struct Case { std::string raw; std::optional<std::string> back; };
    // The conversion function is a generic parameter, so one lambda serves four enumerations, and
    // toString is chosen by overload from the value it returns.
    auto roundTrip = [](auto fromString, std::initializer_list<Case> cases) {
        for (const auto& [raw, back] : cases) {
            auto value = fromString(raw);
            EXPECT_EQ(value.has_value(), back.has_value()) << raw;
            if (value) {
                EXPECT_EQ(toString(*value), *back) << raw;
            }
        }
    };
    // Matching is exact: a capital letter, an empty string or, for durations, a trailing space is
    // enough to reject the text.
    roundTrip(&levelFromString, {{"beginner", "beginner"}, {"novice", "novice"}, {"intermediate", "intermediate"},
                                 {"advanced", "advanced"}, {"Beginner", {}}, {"", {}}, {"expert", {}}});
    roundTrip(&classDurationFromString, {{"15", "15"}, {"30", "30"}, {"60", "60"}, {"45", {}}, {"15 ", {}}});
    // The stored words are not the enumerator names: "boring" stands for easy, so "easy" and "ok"
    // themselves must be rejected.
    roundTrip(&classFeedbackFromString, {{"boring", "boring"}, {"great", "great"}, {"exhausting", "exhausting"},
                                         {"finish_later", "finish_later"}, {"easy", {}}, {"ok", {}}});
    roundTrip(&classTypeFromString, {{"course", "course"}, {"daily", "daily"}, {"free", "free"}, {"Daily", {}}});
    EXPECT_EQ(classFeedbackFromString("boring"), ClassFeedback::easy);
    EXPECT_LT(Level::beginner, Level::novice);
    EXPECT_LT(Level::intermediate, Level::advanced);
}

TEST(ContentEnumerations, FeedbackStepsAndTexts) {
    struct Case { ClassFeedback feedback; double level; double step; };
    // The step grows with the level in three bands. Easy gives 0.015 at 1.9, double that at 2.99
    // and five times it, 0.075, from 3.0. The hard rows show that 2 already belongs to the second
    // band, with -0.04 against -0.02 at 1.5. Finish-later gives 0 at both ends.
    for (auto [feedback, level, step] : std::initializer_list<Case>{
             {ClassFeedback::easy, 0, 0.015}, {ClassFeedback::easy, 1.9, 0.015}, {ClassFeedback::easy, 2.99, 0.03},
             {ClassFeedback::easy, 3.0, 0.075}, {ClassFeedback::ok, 1, 0.01}, {ClassFeedback::ok, 2.5, 0.02},
             {ClassFeedback::ok, 100, 0.05}, {ClassFeedback::hard, 1.5, -0.02}, {ClassFeedback::hard, 2, -0.04},
             {ClassFeedback::hard, 7, -0.1}, {ClassFeedback::finishLater, 1, 0}, {ClassFeedback::finishLater, 50, 0}})
        EXPECT_DOUBLE_EQ(userLevelStep(feedback, level), step) << toString(feedback) << " " << level;
    // The finish-later answer shares the emoji of the ok answer.
    EXPECT_EQ(title(ClassFeedback::finishLater).substr(0, 4), title(ClassFeedback::ok).substr(0, 4));
}

TEST(ContentEnumerations, DifficultyTypeRawValues) {
    for (long long raw = 1; raw <= 5; ++raw) EXPECT_EQ(rawValue(*difficultyTypeFromRawValue(raw)), raw);
    EXPECT_EQ(difficultyTypeFromRawValue(3), DifficultyType::normal);
    // 0 and 6 lie just outside the valid range of 1 to 5 and must come back empty, not be clamped
    // to the nearest case.
    for (long long raw : {0, 6, -1}) EXPECT_FALSE(difficultyTypeFromRawValue(raw)) << raw;
}

TEST(GeneratedClass, RoundTripsAndReadsOptionalKeys) {
    // Both optional fields are set, and the half second in the date must survive the round trip
    // for the equality check to hold.
    const ZaveClass full{"Morning", ClassDuration::m30, 0.25, "focus-a", {"s1", "t1", "s2"},
                         Foundation::Date::timeIntervalSinceReferenceDate(800000000.5), url("https://m.example/c.jpg"), "sk-1"};
    auto again = decode<ZaveClass>(encode(full));
    ASSERT_TRUE(again) << again.error().description();
    EXPECT_EQ(*again, full);
    // The duration is written as a string and not as a number, matching the raw values tested
    // above.
    EXPECT_EQ(Json::parse(encode(full))["duration"], "30");

    ZaveClass bare = full;
    bare.creationDate.reset();
    bare.coverImageURL.reset();
    // Unset optional fields are left out of the JSON and not written as null.
    const Json written = Json::parse(encode(bare));
    EXPECT_FALSE(written.contains("creationDate"));
    EXPECT_FALSE(written.contains("coverImageURL"));
    EXPECT_EQ(*decode<ZaveClass>(written.dump()), bare);
    // An explicit null must read the same as a missing key, though the encoder does not write one.
    Json nulls = written;
    nulls["creationDate"] = nullptr;
    nulls["coverImageURL"] = nullptr;
    EXPECT_EQ(*decode<ZaveClass>(nulls.dump()), bare);
    // These keys are required. Each pass removes one from a new copy, so a failure to decode can
    // be blamed on that key alone.
    for (const char* key : {"name", "duration", "userLevelModifier", "focusId", "sequences", "skeletonID"}) {
        Json missing = written;
        missing.erase(key);
        EXPECT_FALSE(decode<ZaveClass>(missing.dump())) << key;
    }
    EXPECT_NE(bare, full);
    ZaveClass otherCover = full;
    otherCover.coverImageURL.reset();
    EXPECT_NE(otherCover, full);
}

TEST(GeneratedClass, HardestSequenceLevel) {
    // Only the level varies between the sequences; the other fields are fillers that the search
    // for the hardest one should not depend on.
    auto sequence = [](Level level) {
        return Sequence{"t", level, "a", "b", {}, url("https://m.example/c"), {}, 30};
    };
    const std::unordered_map<ContentID, Sequence> table = {
        {"b1", sequence(Level::beginner)}, {"b2", sequence(Level::beginner)}, {"n1", sequence(Level::novice)}};
    // The novice sequence sits between two beginner ones, so taking the first or the last would
    // give the wrong answer. The id "gone" is not in the table and must be skipped without
    // spoiling the result.
    ZaveClass zaveClass{"c", ClassDuration::m15, 0, "f", {"b1", "n1", "b2", "gone"}, std::nullopt, std::nullopt, "s"};
    EXPECT_EQ(zaveClass.hardestSequenceLevel(table), Level::novice);
    // When no id resolves there is no level to report, and the result is empty instead of a
    // default.
    zaveClass.sequences = {"gone", "missing"};
    EXPECT_FALSE(zaveClass.hardestSequenceLevel(table));
}

namespace {
// Holds a complete valid record plus two keys the settings do not use, "__experiments__" and
// "min_build", which decoding must pass over. Tests change the returned copy freely.
Json settingsJSON() {
    return Json::parse(R"({"instagram_url":"https://social.example/zave","reminders_available":true,
        "rebrand_courses_to_challenges":false,"recommended_onboarding_duration":"computed",
        "privacy_banner_close_button_alpha":0.35,"user_tracking_popup_enabled":true,
        "user_tracking_popup_position":"after_tos","is_tracking_consent_enabled":false,
        "__experiments__":{"a":1},"min_build":"1.2.3"})");
}
} // namespace

TEST(RemoteSettings, DecodesItsKeysAndIgnoresOthers) {
    auto settings = decode<Backend::Settings>(settingsJSON().dump());
    ASSERT_TRUE(settings) << settings.error().description();
    EXPECT_EQ(settings->instagramURL.absoluteString(), "https://social.example/zave");
    EXPECT_TRUE(settings->remindersAvailable);
    EXPECT_EQ(settings->recommendedOnboardingDuration, Backend::Settings::RecommendedOnboardingDurationType::computed);
    EXPECT_DOUBLE_EQ(settings->privacyBannerCloseButtonAlpha, 0.35);
    EXPECT_EQ(settings->userTrackingPopupPosition, Backend::Settings::UserTrackingPopupPosition::afterToS);
    EXPECT_EQ(settings->courseUIName(), Backend::Settings::CourseUIName::course);
    auto again = decode<Backend::Settings>(encode(*settings));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *settings);
    // Both ends of the range, 0 and 1, must be kept as they are and not treated as unset.
    for (double alpha : {0.0, 1.0, 0.35}) {
        Json json = settingsJSON();
        json["privacy_banner_close_button_alpha"] = alpha;
        EXPECT_DOUBLE_EQ(decode<Backend::Settings>(json.dump())->privacyBannerCloseButtonAlpha, alpha);
    }
    for (auto [raw, value] : std::initializer_list<std::pair<const char*, Backend::Settings::RecommendedOnboardingDurationType>>{
             {"15", Backend::Settings::RecommendedOnboardingDurationType::m15},
             {"30", Backend::Settings::RecommendedOnboardingDurationType::m30}}) {
        Json json = settingsJSON();
        json["recommended_onboarding_duration"] = raw;
        EXPECT_EQ(decode<Backend::Settings>(json.dump())->recommendedOnboardingDuration, value);
        // Encoding must give back the same string, so the value survives a full trip and not just
        // the read.
        EXPECT_EQ(Json::parse(encode(*decode<Backend::Settings>(json.dump())))["recommended_onboarding_duration"], raw);
    }
}

TEST(RemoteSettings, TheFirstBadKeyFailsTheRecord) {
    struct Case { const char* key; Json value; };
    // The rows mix unknown values with wrong types: "45" is no known duration, while 15 is a known
    // one written as a number. Strings holding "true" or "0.5" are not converted, and null does
    // not stand in for a required boolean.
    for (const auto& [key, value] : std::initializer_list<Case>{
             {"recommended_onboarding_duration", "45"}, {"recommended_onboarding_duration", 15},
             {"user_tracking_popup_position", "before_tos"}, {"instagram_url", "not a url"},
             {"reminders_available", "true"}, {"privacy_banner_close_button_alpha", "0.5"},
             {"is_tracking_consent_enabled", nullptr}}) {
        Json json = settingsJSON();
        json[key] = value;
        auto settings = decode<Backend::Settings>(json.dump());
        // Stops here if decoding succeeded, because the next lines read the error.
        ASSERT_FALSE(settings) << key;
        EXPECT_NE(settings.error().description().find(key), std::string::npos)
            << settings.error().description();
    }
    // Keys are read in coding-key order: the duration comes before the booleans.
    Json two = settingsJSON();
    // The record now has two faults, a missing boolean and an unknown duration. The error must
    // name the duration, which shows that reading stops at the first bad key in order.
    two.erase("reminders_available");
    two["recommended_onboarding_duration"] = "45";
    EXPECT_NE(decode<Backend::Settings>(two.dump()).error().description().find("recommended_onboarding_duration"),
              std::string::npos);
}

TEST(RemoteSettings, EqualityIsFieldByField) {
    const auto base = *decode<Backend::Settings>(settingsJSON().dump());
    // Each call copies the base and applies one change, so an inequality below can only come from
    // that field.
    auto with = [&](auto change) { auto copy = base; change(copy); return copy; };
    // An untouched copy must compare equal first, or the inequalities that follow would prove
    // nothing.
    EXPECT_EQ(base, with([](auto&) {}));
    EXPECT_NE(base, with([](auto& s) { s.instagramURL = *Foundation::URL::string("https://social.example/other"); }));
    EXPECT_NE(base, with([](auto& s) { s.remindersAvailable = false; }));
    EXPECT_NE(base, with([](auto& s) { s.rebrandCoursesToChallenges = true; }));
    EXPECT_NE(base, with([](auto& s) { s.recommendedOnboardingDuration = Backend::Settings::RecommendedOnboardingDurationType::m30; }));
    EXPECT_NE(base, with([](auto& s) { s.privacyBannerCloseButtonAlpha = 0.5; }));
    EXPECT_NE(base, with([](auto& s) { s.userTrackingPopupEnabled = false; }));
    EXPECT_NE(base, with([](auto& s) { s.isTrackingConsentEnabled = true; }));
    // The display name is derived from the rebrand flag: false gives course, as checked in the
    // decoding test, and true gives challenge.
    EXPECT_EQ(with([](auto& s) { s.rebrandCoursesToChallenges = true; }).courseUIName(), Backend::Settings::CourseUIName::challenge);
}

TEST(RemoteSettings, CodingKeysByText) {
    EXPECT_EQ(Backend::codingKeyFromString("instagram_url"), Backend::Settings::CodingKeys::instagramURL);
    EXPECT_EQ(Backend::toString(Backend::Settings::CodingKeys::privacyBannerCloseButtonAlpha), "privacy_banner_close_button_alpha");
    // The lookup is case-sensitive and accepts the JSON spelling only, so the C++ member name on
    // the next line fails as well.
    EXPECT_FALSE(Backend::codingKeyFromString("Instagram_URL"));
    EXPECT_FALSE(Backend::codingKeyFromString("instagramURL"));
}
