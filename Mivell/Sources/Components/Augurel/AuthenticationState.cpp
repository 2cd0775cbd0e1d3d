/*
 * Stores the authentication slice as two keyed values and reads it back. Both directions stop at
 * the first failure and return its error, so decode never yields a partly filled state.
 */
#include "Mivell/Sources/Components/Augurel/AuthenticationState.hpp"

namespace Mivell {

Foundation::EncodeResult AuthenticationState::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto r = container.encode("_user", _user); !r) return r;
    return container.encode("_encryption", _encryption);
}

Foundation::Decoded<AuthenticationState> AuthenticationState::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    AuthenticationState state;
    // An unreadable user fails the whole decode, whereas the encryption below goes through the
    // defaulting decoder.
    auto user = container->decode<Mornel::LateInit<Foundation::AnyJSON>>("_user");
    if (!user) return tl::unexpected(std::move(user.error()));
    state._user = std::move(*user);
    auto encryption = DecodableDefault::decode<EncryptionDefaultSource>(*container, "_encryption");
    if (!encryption) return tl::unexpected(std::move(encryption.error()));
    state._encryption = std::move(*encryption);
    return state;
}

} // namespace Mivell
