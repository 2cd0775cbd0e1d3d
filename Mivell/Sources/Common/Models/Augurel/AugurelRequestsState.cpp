#include "Mivell/Sources/Common/Models/Augurel/AugurelRequestsState.hpp"

namespace Mivell {

Foundation::Decoded<AugurelRequestsState> AugurelRequestsState::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto headers = container->decodeIfPresent<std::map<std::string, std::string>>("additionalHeaders");
    if (!headers) return tl::unexpected(std::move(headers.error()));
    return AugurelRequestsState{headers->value_or(std::map<std::string, std::string>{})};
}

Foundation::EncodeResult AugurelRequestsState::encode(const Foundation::Encoder& encoder) const {
    return encoder.container().encode("additionalHeaders", additionalHeaders);
}

} // namespace Mivell
