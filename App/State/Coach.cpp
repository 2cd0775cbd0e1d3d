#include "App/State/Coach.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

namespace Models {

namespace {

constexpr CoachPresentation presentations[] = {
    {"onboarding.first_coach_name", "Tessaly", "onboarding.first_coach_description",
     "Having spent more than 20 years in the cradle of zave, Northern India, she knows everything about all the "
     "different styles. As her name suggests, she is fascinated by the wonder and peacefulness of this discipline.",
     "coachTessaly", 4},
    {"onboarding.second_coach_name", "Orvan", "onboarding.second_coach_description",
     "He's the most committed zave instructor you will ever know. He secluded himself in a Nepalese monastery until "
     "he could recite all Mahayana sutras in impeccable Sanskrit.",
     "coachOrvan", 4},
    {"onboarding.third_coach_name", "Quenby", "onboarding.third_coach_description",
     "She began her zave journey at thirteen. For her every pose is a doorway. The students who are willing to knock "
     "on, open, and go through that door are for sure going to get the full zave immersion.",
     "coachQuenby", 6},
};

constexpr std::pair<CoachChangeScreen, std::string_view> coachChangeScreenTexts[] = {
    {CoachChangeScreen::onboarding, "onboarding"},
    {CoachChangeScreen::profile, "profile"},
};

} // namespace

std::optional<UserLevel> userLevelFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<UserLevel>(rawValue);
}

std::optional<Coach> coachFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<Coach>(rawValue);
}

const CoachPresentation& presentation(Coach coach) { return presentations[rawValue(coach)]; }

std::string avatarPictureName(Coach coach) { return std::string(presentation(coach).pictureBase) + "01"; }

std::string randomPictureName(Coach coach, const std::function<int(int)>& randomBelow,
                              const std::function<bool(std::string_view)>& hasPicture) {
    const auto& shown = presentation(coach);
    int drawn = randomBelow(shown.pictureCount);
    // A source that answers outside the range draws the first picture.
    if (drawn < 0 || drawn >= shown.pictureCount) drawn = 0;
    std::string name = std::string(shown.pictureBase) + "0" + std::to_string(drawn + 1);
    if (!hasPicture(name)) return avatarPictureName(coach);
    return name;
}

std::string_view toString(CoachChangeScreen screen) { return Runtime::toRawText(coachChangeScreenTexts, screen); }

std::optional<CoachChangeScreen> coachChangeScreenFromString(std::string_view text) {
    return Runtime::fromRawText(coachChangeScreenTexts, text);
}

} // namespace Models
