/*
 * Defines how the review state is written to and read from JSON. Two key tables tie each JSON name
 * to a member, one for the state and one for its nested configuration, and the user preference is
 * coded as text through a table shared by both directions.
 */
#include "Mivell/Sources/Components/Review/ReviewState.hpp"

#include "Mivell/Sources/Common/Utilities/RawTextTable.hpp"

// Lets the JSON coding treat the preference as its text, through the two conversion functions
// defined below. A specialization has to be declared before the first use that would instantiate
// the template, so it stands ahead of the key tables.
template <>
struct Foundation::RawRepresentable<Mivell::ReviewState::UserPreference>
    : Mivell::Internals::RawTextCoding<Mivell::ReviewState::UserPreference, Mivell::toString,
                                       Mivell::userPreferenceFromString> {};

namespace Mivell {
namespace {

using Preference = ReviewState::UserPreference;
// These texts are the coded form of the preference: changing one means that values coded earlier
// no longer match it.
constexpr std::pair<Preference, std::string_view> preferenceTexts[] = {
    {Preference::like, "like"}, {Preference::dislike, "dislike"}, {Preference::noPreference, "noPreference"}};

} // namespace

std::string_view toString(Preference value) { return Internals::toRawText(preferenceTexts, value); }
std::optional<Preference> userPreferenceFromString(std::string_view text) { return Internals::fromRawText(preferenceTexts, text); }

const Foundation::CodingKeys<ReviewState::Configuration>& ReviewState::Configuration::codingKeys() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. Initialization of a local static is thread-safe.
    static const Foundation::CodingKeys<Configuration> keys{
        {"softTriggersFactor", &Configuration::softTriggersFactor},
        {"hardTriggersFactor", &Configuration::hardTriggersFactor},
        {"reviewMaxRequestsPerVersion", &Configuration::reviewMaxRequestsPerVersion},
        {"reviewMinTimeBetweenRequests", &Configuration::reviewMinTimeBetweenRequests},
        {"shouldSkipSurvey", &Configuration::shouldSkipSurvey},
        {"showNativePromptChance", &Configuration::showNativePromptChance},
    };
    return keys;
}

const Foundation::CodingKeys<ReviewState>& ReviewState::codingKeys() {
    // The strings are independent of the member names: renaming a member leaves the JSON as it is,
    // while changing a string changes the format.
    static const Foundation::CodingKeys<ReviewState> keys{
        {"lastReviewedVersion", &ReviewState::lastReviewedVersion},
        {"lastAppVersion", &ReviewState::lastAppVersion},
        {"userPreference", &ReviewState::userPreference},
        {"lastRequestDate", &ReviewState::lastRequestDate},
        {"softTriggerCount", &ReviewState::softTriggerCount},
        {"hardTriggerCount", &ReviewState::hardTriggerCount},
        {"shouldBypassTriggerCount", &ReviewState::shouldBypassTriggerCount},
        {"requestsCountInCurrentVersion", &ReviewState::requestsCountInCurrentVersion},
        {"_configuration", &ReviewState::_configuration},
    };
    return keys;
}

} // namespace Mivell
