#include "Mivell/Sources/Common/Models/Augurel/AuthenticationState.hpp"

namespace Mivell {

namespace Models::Authentication {

Foundation::Decoded<ClientID> ClientID::decode(const Foundation::Decoder& decoder) {
    auto text = decoder.decodeString();
    if (!text) return tl::unexpected(std::move(text.error()));
    return ClientID{std::move(*text)};
}

Foundation::EncodeResult ClientID::encode(const Foundation::Encoder& encoder) const {
    return Foundation::encodeValue(encoder, rawValue);
}

const Foundation::CodingKeys<User>& User::codingKeys() {
    static const Foundation::CodingKeys<User> keys{
        {"backendID", &User::backendID}, {"isQuillferner", &User::isQuillferner}, {"isTestflight", &User::isTestflight}};
    return keys;
}

const Foundation::CodingKeys<Encryption>& Encryption::codingKeys() {
    static const Foundation::CodingKeys<Encryption> keys{
        {"algorithm", &Encryption::algorithm}, {"keyID", &Encryption::keyID}, {"publicKey", &Encryption::publicKey}};
    return keys;
}

} // namespace Models::Authentication

Foundation::EncodeResult AuthenticationState::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto r = container.encode("user", _user); !r) return r;
    return container.encode("encryption", _encryption);
}

Foundation::Decoded<AuthenticationState> AuthenticationState::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    AuthenticationState state;
    auto user = container->decode<Mornel::LateInit<Models::Authentication::User>>("user");
    if (!user) return tl::unexpected(std::move(user.error()));
    state._user = std::move(*user);
    auto encryption = DecodableDefault::decode<Models::Authentication::Encryption::DefaultSource>(*container, "encryption");
    if (!encryption) return tl::unexpected(std::move(encryption.error()));
    state._encryption = std::move(*encryption);
    return state;
}

} // namespace Mivell
