#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Models {

// The onboarding's experience answer, coded as its integer raw value.
enum class UserLevel { beginner = 0, intermediate = 1, advanced = 2 };

std::optional<UserLevel> userLevelFromRawValue(long long rawValue);
inline int rawValue(UserLevel level) { return static_cast<int>(level); }

// The coach persona, coded as its integer raw value.
enum class Coach { firstCoach = 0, secondCoach = 1, thirdCoach = 2 };

inline constexpr std::array<Coach, 3> allCoaches{Coach::firstCoach, Coach::secondCoach, Coach::thirdCoach};

std::optional<Coach> coachFromRawValue(long long rawValue);
inline int rawValue(Coach coach) { return static_cast<int>(coach); }

// A persona's English name (what the analytics events carry; the screens show
// the name and description of the text table) and its pictures.
struct CoachPresentation {
    std::string_view englishName;
    // "coachTessaly", ...: the pictures are this followed by "01" to "0<pictureCount>".
    std::string_view pictureBase;
    int pictureCount;
};

const CoachPresentation& presentation(Coach coach);
// The coach's first picture, shown beside its messages.
std::string avatarPictureName(Coach coach);
// One of the coach's pictures drawn with `randomBelow(n)` (a uniform integer in
// 0...n-1); the first picture when the drawn one is not in the catalogue
// (`hasPicture` says which are).
std::string randomPictureName(Coach coach, const std::function<int(int)>& randomBelow,
                              const std::function<bool(std::string_view)>& hasPicture);

// Where a coach change was started.
enum class CoachChangeScreen { onboarding, profile };

std::string_view toString(CoachChangeScreen screen);
std::optional<CoachChangeScreen> coachChangeScreenFromString(std::string_view text);

} // namespace Models

template <>
struct Foundation::RawRepresentable<Models::UserLevel> {
    using RawValue = std::int64_t;
    static std::int64_t rawValue(Models::UserLevel value) { return Models::rawValue(value); }
    static std::optional<Models::UserLevel> fromRawValue(std::int64_t raw) { return Models::userLevelFromRawValue(raw); }
};

template <>
struct Foundation::RawRepresentable<Models::Coach> {
    using RawValue = std::int64_t;
    static std::int64_t rawValue(Models::Coach value) { return Models::rawValue(value); }
    static std::optional<Models::Coach> fromRawValue(std::int64_t raw) { return Models::coachFromRawValue(raw); }
};

template <>
struct Foundation::RawRepresentable<Models::CoachChangeScreen> {
    using RawValue = std::string;
    static std::string rawValue(Models::CoachChangeScreen value) { return std::string(Models::toString(value)); }
    static std::optional<Models::CoachChangeScreen> fromRawValue(const std::string& raw) {
        return Models::coachChangeScreenFromString(raw);
    }
};
