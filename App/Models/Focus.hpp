#pragma once

#include "App/Models/Pose.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Models {

// A focus area, which the user takes as a course.
struct Focus {
    static constexpr std::string_view typeName = "Focus";

    std::string name;
    std::string shortDescription;
    std::string description;
    double progressionMultiplier;
    std::vector<Foundation::URL> images;
    std::int64_t maximumUserLevel;
    double dailyClassWeight;
    std::string initialCoachMessage;

    // The cover of the course's class `classNumber` (counted from 1): the
    // images repeat in order; none when the course has no images.
    std::optional<Foundation::URL> coverImage(std::int64_t classNumber) const;

    static const Foundation::CodingKeys<Focus>& codingKeys();
    friend bool operator==(const Focus&, const Focus&) = default;
};

// One name of the pool that generated classes are named from.
struct DailyClass {
    static constexpr std::string_view typeName = "DailyClass";
    static constexpr std::string_view resourceType = "daily_class";

    std::string name;

    static const Foundation::CodingKeys<DailyClass>& codingKeys();
    friend bool operator==(const DailyClass&, const DailyClass&) = default;
};

// A background sound that may play during a class.
struct AmbientSound {
    static constexpr std::string_view typeName = "AmbientSound";
    static constexpr std::string_view resourceType = "ambient_sound";

    std::string name;
    Foundation::URL sound;
    Foundation::URL image;
    Foundation::URL selectedImage;

    static const Foundation::CodingKeys<AmbientSound>& codingKeys();
    friend bool operator==(const AmbientSound&, const AmbientSound&) = default;
};

// The title and text of a reminder notification.
struct Notification {
    static constexpr std::string_view typeName = "Notification";

    std::string title;
    std::string message;

    static const Foundation::CodingKeys<Notification>& codingKeys();
    friend bool operator==(const Notification&, const Notification&) = default;
};

} // namespace Models
