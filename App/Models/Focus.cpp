#include "App/Models/Focus.hpp"

#include "Mivell/Sources/Components/RemoteContents/Internals/ResourceCodingImpl.hpp"

namespace Models {

using Mivell::Internals::Json;

std::optional<Foundation::URL> Focus::coverImage(std::int64_t classNumber) const {
    if (images.empty()) return std::nullopt;
    const std::int64_t k = classNumber > 1 ? classNumber - 1 : 0;
    return images[static_cast<std::size_t>(k % static_cast<std::int64_t>(images.size()))];
}

Focus Focus::decode(const Mivell::Internals::ObjectReader& r) {
    return Focus{
        .name = r.string("name"),
        .shortDescription = r.string("short_description"),
        .description = r.string("description"),
        .progressionMultiplier = r.number("progression_multiplier"),
        .images = r.urls("images"),
        .maximumUserLevel = r.integer("maximum_level"),
        .dailyClassWeight = r.number("daily_class_weight"),
        .initialCoachMessage = r.string("initial_coach_message"),
    };
}

void Focus::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set("name", Json(name));
    w.set("short_description", Json(shortDescription));
    w.set("description", Json(description));
    w.set("progression_multiplier", Json(progressionMultiplier));
    w.set("images", images);
    w.set("maximum_level", Json(maximumUserLevel));
    w.set("daily_class_weight", Json(dailyClassWeight));
    w.set("initial_coach_message", Json(initialCoachMessage));
}

DailyClass DailyClass::decode(const Mivell::Internals::ObjectReader& r) { return {r.string("name")}; }
void DailyClass::encode(Mivell::Internals::ObjectWriter& w) const { w.set("name", Json(name)); }

AmbientSound AmbientSound::decode(const Mivell::Internals::ObjectReader& r) {
    return AmbientSound{
        .name = r.string("name"),
        .sound = r.url("sound"),
        .image = r.url("image"),
        .selectedImage = r.url("selected_image"),
    };
}

void AmbientSound::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set("name", Json(name));
    w.set("sound", sound);
    w.set("image", image);
    w.set("selected_image", selectedImage);
}

Notification Notification::decode(const Mivell::Internals::ObjectReader& r) {
    return Notification{.title = r.string("title"), .message = r.string("message")};
}

void Notification::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set("title", Json(title));
    w.set("message", Json(message));
}

} // namespace Models

MIVELL_APP_RESOURCE_CODING(::Models::Focus);
MIVELL_APP_RESOURCE_CODING(::Models::DailyClass);
MIVELL_APP_RESOURCE_CODING(::Models::AmbientSound);
MIVELL_APP_RESOURCE_CODING(::Models::Notification);
