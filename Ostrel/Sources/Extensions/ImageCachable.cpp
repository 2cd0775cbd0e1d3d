/*
 * Converts images to PNG bytes and back and estimates their decoded size; missing or undecodable
 * input yields no value.
 */
#include "Ostrel/Sources/Core/Cachable.hpp"
#include "Platform/UIKit/Drawing/ImageCodec.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

namespace Ostrel {

std::optional<std::shared_ptr<UIKit::UIImage>> Cachable<std::shared_ptr<UIKit::UIImage>>::fromData(
    const Foundation::Data& data) {
    auto bitmap = UIKit::ImageCodec::decode(data);
    if (!bitmap) return std::nullopt;
    return std::make_shared<UIKit::UIImage>(std::move(*bitmap), 1, UIKit::UIImage::Orientation::up);
}

std::optional<Foundation::Data> Cachable<std::shared_ptr<UIKit::UIImage>>::toData(
    const std::shared_ptr<UIKit::UIImage>& value) {
    if (!value || !value->cgImage()) return std::nullopt;
    auto png = UIKit::ImageCodec::encodePNG(*value->cgImage());
    if (!png) return std::nullopt;
    return std::move(*png);
}

std::int64_t Cachable<std::shared_ptr<UIKit::UIImage>>::bytesCount(const std::shared_ptr<UIKit::UIImage>& value) {
    // An absent bitmap still counts as one byte, not zero.
    if (!value || !value->cgImage()) return 1;
    const auto& image = *value->cgImage();
    // Four bytes per pixel: 100 by 50 gives 20000. The cast comes first because 30000 by 30000
    // gives 3.6 billion, too much for 32 bits.
    return static_cast<std::int64_t>(image.height()) * image.width() * 4;
}

} // namespace Ostrel
