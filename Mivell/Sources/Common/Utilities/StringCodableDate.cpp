/*
 * Codes a date as day text through dayDateText and dayDate. An error from reading the text is
 * passed on unchanged; text that dayDate refuses is quoted in a new error.
 */
#include "Mivell/Sources/Common/Utilities/StringCodableDate.hpp"

#include "Mivell/Sources/Common/Utilities/DayDate.hpp"

namespace Mivell {

Foundation::EncodeResult StringCodableDate::encode(const Foundation::Encoder& encoder) const {
    return encoder.encodeString(dayDateText(wrappedValue));
}

Foundation::Decoded<StringCodableDate> StringCodableDate::decode(const Foundation::Decoder& decoder) {
    auto text = decoder.decodeString();
    if (!text) return tl::unexpected(std::move(text.error()));
    auto day = dayDate(*text);
    if (!day)
        return tl::unexpected(
            Foundation::DecodingError::dataCorrupted({}, "Date should be in `yyyy-MM-dd` format: " + *text));
    return StringCodableDate(*day);
}

} // namespace Mivell
