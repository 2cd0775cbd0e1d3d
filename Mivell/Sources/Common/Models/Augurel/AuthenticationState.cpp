/*
 * Maps the authentication types to JSON: ClientID reads and writes itself as a plain string, while
 * the other structs hand the coder a table that pairs keys with members.
 */
#include "Mivell/Sources/Common/Models/Augurel/AuthenticationState.hpp"

namespace Mivell {

namespace Models::Authentication {

Foundation::Decoded<ClientID> ClientID::decode(const Foundation::Decoder& decoder) {
    auto text = decoder.decodeString();
    // When no string can be read, the decoder's error is passed on unchanged and no ClientID is
    // made.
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

const Foundation::CodingKeys<AuthenticationState>& AuthenticationState::codingKeys() {
    // The empty braces on the encryption entry are its fallback, an unset wrapper; the user entry
    // has none, so input without that key fails to decode.
    static const Foundation::CodingKeys<AuthenticationState> keys{
        {"user", &AuthenticationState::_user},
        {"encryption", &AuthenticationState::_encryption, {}},
    };
    return keys;
}

} // namespace Mivell
