/*
 * Converts strings to and from cached bytes and lets nothing but well-formed UTF-8 through in
 * either direction: both conversions run the same check first and give nullopt when it fails.
 */
#include "Ostrel/Sources/Core/Cachable.hpp"

namespace Ostrel {

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUTF8(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t minimum = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, minimum = 0x80, codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Checked before the loop below reads ahead, so a sequence cut short at the end, such as a
        // lone C3, fails without a read past the buffer.
        if (i + length > count) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        }
        // The minimum catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte
        // sequence must reach.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

} // namespace

std::optional<std::string> Cachable<std::string>::fromData(const Foundation::Data& data) {
    if (!isValidUTF8(data.data(), data.count())) return std::nullopt;
    return data.toString();
}

std::optional<Foundation::Data> Cachable<std::string>::toData(const std::string& value) {
    if (!isValidUTF8(reinterpret_cast<const std::uint8_t*>(value.data()), value.size())) return std::nullopt;
    return Foundation::Data::fromString(value);
}

} // namespace Ostrel
