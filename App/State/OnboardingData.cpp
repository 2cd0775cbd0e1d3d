/*
 * Derives the onboarding step from the answers present, and maps the answers to and from their
 * coded form. The step is not a stored field, so it follows the answers whenever they change.
 */
#include "App/State/OnboardingData.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

namespace Models {

namespace {
// Read in both directions, by toString and genderFromString. These words are also the coded form
// of a gender, so changing one would stop data written with the old word from matching.
constexpr std::pair<OnboardingData::Gender, std::string_view> genderTexts[] = {
    {OnboardingData::Gender::female, "female"},
    {OnboardingData::Gender::male, "male"},
};
} // namespace

// Tests run from the last step back to the first, and the first hit wins: with a name and a birth
// year but no gender the result is birthYearSet. The `passed` flag plays no part.
OnboardingData::OnboardingState OnboardingData::onboardingState() const {
    if (classDuration) return OnboardingState::classDurationSet;
    if (coursePicked) return OnboardingState::coursePicked;
    // Tests whether the question was answered, not the answer: a stored false counts as well.
    if (classAttended) return OnboardingState::classAttendedSet;
    if (level) return OnboardingState::experienceSet;
    if (birthYear) return OnboardingState::birthYearSet;
    if (gender) return OnboardingState::genderSet;
    if (name) return OnboardingState::nameSet;
    if (chosenCoach) return OnboardingState::coachSelected;
    return OnboardingState::toBeStarted;
}

const Foundation::CodingKeys<OnboardingData>& OnboardingData::codingKeys() {
    static const Foundation::CodingKeys<OnboardingData> keys{
        {"passed", &OnboardingData::passed},
        {"chosenCoach", &OnboardingData::chosenCoach},
        {"name", &OnboardingData::name},
        {"gender", &OnboardingData::gender},
        {"birthYear", &OnboardingData::birthYear},
        {"level", &OnboardingData::level},
        {"classAttended", &OnboardingData::classAttended},
        {"coursePicked", &OnboardingData::coursePicked},
        {"classDuration", &OnboardingData::classDuration},
    };
    return keys;
}

std::string_view toString(OnboardingData::Gender gender) { return Runtime::toRawText(genderTexts, gender); }

std::optional<OnboardingData::Gender> genderFromString(std::string_view text) { return Runtime::fromRawText(genderTexts, text); }

std::optional<OnboardingData::OnboardingState> onboardingStateFromRawValue(long long rawValue) {
    // The upper bound is the raw value of classDurationSet and must grow with the enum.
    if (rawValue < 0 || rawValue > 8) return std::nullopt;
    return static_cast<OnboardingData::OnboardingState>(rawValue);
}

} // namespace Models
