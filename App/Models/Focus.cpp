/*
 * Ties the content's keys to the members of four record types through tables built on first use,
 * and picks a course's cover image by class number.
 */
#include "App/Models/Focus.hpp"

namespace Models {

std::optional<Foundation::URL> Focus::coverImage(std::int64_t classNumber) const {
    // Also keeps the remainder below from dividing by zero.
    if (images.empty()) return std::nullopt;
    // Class numbers of 1 or less take the first image, so the index is never negative. With three
    // images, class 3 gives index 2 and class 4 returns to index 0.
    const std::int64_t k = classNumber > 1 ? classNumber - 1 : 0;
    return images[static_cast<std::size_t>(k % static_cast<std::int64_t>(images.size()))];
}

const Foundation::CodingKeys<Focus>& Focus::codingKeys() {
    // Key and member names can differ: "maximum_level" fills `maximumUserLevel`. Renaming a member
    // leaves the content format alone, changing a key does not.
    static const Foundation::CodingKeys<Focus> keys{
        {"name", &Focus::name},
        {"short_description", &Focus::shortDescription},
        {"description", &Focus::description},
        {"progression_multiplier", &Focus::progressionMultiplier},
        {"images", &Focus::images},
        {"maximum_level", &Focus::maximumUserLevel},
        {"daily_class_weight", &Focus::dailyClassWeight},
        {"initial_coach_message", &Focus::initialCoachMessage},
    };
    return keys;
}

const Foundation::CodingKeys<DailyClass>& DailyClass::codingKeys() {
    static const Foundation::CodingKeys<DailyClass> keys{{"name", &DailyClass::name}};
    return keys;
}

const Foundation::CodingKeys<AmbientSound>& AmbientSound::codingKeys() {
    static const Foundation::CodingKeys<AmbientSound> keys{
        {"name", &AmbientSound::name},
        {"sound", &AmbientSound::sound},
        {"image", &AmbientSound::image},
        {"selected_image", &AmbientSound::selectedImage},
    };
    return keys;
}

const Foundation::CodingKeys<Notification>& Notification::codingKeys() {
    static const Foundation::CodingKeys<Notification> keys{
        {"title", &Notification::title},
        {"message", &Notification::message},
    };
    return keys;
}

} // namespace Models
