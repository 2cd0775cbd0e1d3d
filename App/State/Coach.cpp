/*
 * Converts stored numbers and texts to coach and level values, and picks picture names for a
 * coach. The picture functions go through presentation, which uses the coach's raw value as an
 * index into one table.
 */
#include "App/State/Coach.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

namespace Models {

namespace {

// The order must match the raw values of Coach: secondCoach is 1 and so gets the second row.
constexpr CoachPresentation presentations[] = {
    {"Tessaly", "coachTessaly", 4},
    {"Orvan", "coachOrvan", 4},
    {"Quenby", "coachQuenby", 6},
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
    // Refusing other numbers also keeps presentation within its three rows.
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
    // Draws count from 0 and names from 1, so drawing 5 for thirdCoach gives "coachQuenby06". The
    // fixed "0" keeps names at two digits only while pictureCount is at most 9.
    std::string name = std::string(shown.pictureBase) + "0" + std::to_string(drawn + 1);
    // The fallback name is returned without asking hasPicture again.
    if (!hasPicture(name)) return avatarPictureName(coach);
    return name;
}

std::string_view toString(CoachChangeScreen screen) { return Runtime::toRawText(coachChangeScreenTexts, screen); }

std::optional<CoachChangeScreen> coachChangeScreenFromString(std::string_view text) {
    return Runtime::fromRawText(coachChangeScreenTexts, text);
}

} // namespace Models
