/*
 * Turns version text into three numbers and back. Parsing never fails, so decode reports an error
 * only when the stored value is not text; malformed text becomes zeros. Encoding writes all three
 * parts, so "1.2" comes back as "1.2.0".
 */
#include "Mivell/Sources/Common/Utilities/SemanticVersion.hpp"

#include <charconv>

namespace Mivell {
namespace {

std::int64_t readPart(std::string_view part) {
    // from_chars takes a "-" but not a "+".
    std::string_view digits = part;
    // One "+" is dropped by hand, and the checks below refuse a second sign: "+5" is 5, while
    // "++5" and "+-5" are 0.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+') return 0;
    if (digits.front() == '-' && part.front() == '+') return 0;
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // The whole part must be used up: "3-beta" stops after the 3 and gives 0, as does a number
    // beyond 64 bits.
    if (ec != std::errc() || ptr != end) return 0;
    return value;
}

} // namespace

SemanticVersion::SemanticVersion(std::string_view text) {
    std::int64_t* parts[] = {&major, &minor, &patch};
    std::size_t start = 0;
    for (std::int64_t* part : parts) {
        if (start > text.size()) break;
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
        *part = readPart(text.substr(start, end - start));
        // The parts not reached keep their initial 0.
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
}

const SemanticVersion& SemanticVersion::zero() {
    static const SemanticVersion version("0.0.0");
    return version;
}

std::string SemanticVersion::description() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

Foundation::EncodeResult SemanticVersion::encode(const Foundation::Encoder& encoder) const {
    return encoder.encodeString(description());
}

Foundation::Decoded<SemanticVersion> SemanticVersion::decode(const Foundation::Decoder& decoder) {
    auto text = decoder.decodeString();
    if (!text) return tl::unexpected(std::move(text.error()));
    return SemanticVersion(std::string_view(*text));
}

} // namespace Mivell
