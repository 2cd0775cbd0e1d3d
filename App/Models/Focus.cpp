#include "App/Models/Focus.hpp"

#include "App/Models/ContentCodingSupport.hpp"
#include "Mivell/Sources/Components/RemoteContents/Internals/ContentDocumentImpl.hpp"

namespace Models {

std::optional<Foundation::URL> Focus::coverImage(std::int64_t classNumber) const {
    if (images.empty()) return std::nullopt;
    const std::int64_t k = classNumber > 1 ? classNumber - 1 : 0;
    return images[static_cast<std::size_t>(k % static_cast<std::int64_t>(images.size()))];
}

Foundation::Decoded<Focus> Focus::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    ZAVE_DECODE(c, shortDescription, std::string, "short_description");
    ZAVE_DECODE(c, description, std::string, "description");
    ZAVE_DECODE(c, progressionMultiplier, double, "progression_multiplier");
    ZAVE_DECODE(c, images, std::vector<Foundation::URL>, "images");
    ZAVE_DECODE(c, maximumUserLevel, std::int64_t, "maximum_level");
    ZAVE_DECODE(c, dailyClassWeight, double, "daily_class_weight");
    ZAVE_DECODE(c, initialCoachMessage, std::string, "initial_coach_message");
    return Focus{std::move(*name),   std::move(*shortDescription), std::move(*description), *progressionMultiplier,
                 std::move(*images), *maximumUserLevel,            *dailyClassWeight,       std::move(*initialCoachMessage)};
}

Foundation::EncodeResult Focus::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, "name", name);
    ZAVE_ENCODE(c, "short_description", shortDescription);
    ZAVE_ENCODE(c, "description", description);
    ZAVE_ENCODE(c, "progression_multiplier", progressionMultiplier);
    ZAVE_ENCODE(c, "images", images);
    ZAVE_ENCODE(c, "maximum_level", maximumUserLevel);
    ZAVE_ENCODE(c, "daily_class_weight", dailyClassWeight);
    ZAVE_ENCODE(c, "initial_coach_message", initialCoachMessage);
    return {};
}

Foundation::Decoded<DailyClass> DailyClass::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    return DailyClass{std::move(*name)};
}

Foundation::EncodeResult DailyClass::encode(const Foundation::Encoder& encoder) const {
    return encoder.container().encode("name", name);
}

Foundation::Decoded<AmbientSound> AmbientSound::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    ZAVE_DECODE(c, sound, Foundation::URL, "sound");
    ZAVE_DECODE(c, image, Foundation::URL, "image");
    ZAVE_DECODE(c, selectedImage, Foundation::URL, "selected_image");
    return AmbientSound{std::move(*name), std::move(*sound), std::move(*image), std::move(*selectedImage)};
}

Foundation::EncodeResult AmbientSound::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, "name", name);
    ZAVE_ENCODE(c, "sound", sound);
    ZAVE_ENCODE(c, "image", image);
    ZAVE_ENCODE(c, "selected_image", selectedImage);
    return {};
}

Foundation::Decoded<Notification> Notification::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, title, std::string, "title");
    ZAVE_DECODE(c, message, std::string, "message");
    return Notification{std::move(*title), std::move(*message)};
}

Foundation::EncodeResult Notification::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, "title", title);
    ZAVE_ENCODE(c, "message", message);
    return {};
}

} // namespace Models

MIVELL_APP_RESOURCE_READING(::Models::Focus);
MIVELL_APP_RESOURCE_READING(::Models::DailyClass);
MIVELL_APP_RESOURCE_READING(::Models::AmbientSound);
MIVELL_APP_RESOURCE_READING(::Models::Notification);
