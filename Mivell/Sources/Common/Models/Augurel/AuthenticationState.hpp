#pragma once

#include "Mivell/Sources/Common/Utilities/DecodableDefault.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <string>

namespace Mivell {

class ReflectedFields;

namespace Augurel {
struct MivellRemoteConfiguration;
}

namespace Models::Authentication {

// The backend's identifier of the user, coded as a bare string.
struct ClientID {
    std::string rawValue;

    static Foundation::Decoded<ClientID> decode(const Foundation::Decoder& decoder);
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    friend bool operator==(const ClientID&, const ClientID&) = default;
    friend auto operator<=>(const ClientID&, const ClientID&) = default;
};

// The current backend user. Keys "backendID", "isQuillferner", "isTestflight", all required.
struct User {
    ClientID backendID;
    bool isQuillferner = false;
    bool isTestflight = false;

    static const Foundation::CodingKeys<User>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const User&, const User&) = default;
};

// The public key the support payload is encrypted with. Keys "algorithm",
// "keyID", "publicKey", all required.
struct Encryption {
    std::string algorithm;
    std::string keyID;
    std::string publicKey;

    struct DefaultSource {
        using Value = Mornel::LateInit<Encryption>;
        static Value defaultValue() { return {}; }
    };

    static const Foundation::CodingKeys<Encryption>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const Encryption&, const Encryption&) = default;

    // The settings the backend's remote configuration carries.
    static Encryption from(const ::Mivell::Augurel::MivellRemoteConfiguration& remote);
};

} // namespace Models::Authentication

// What the backend says about the current user. Keys "user" (required; null
// while not set) and "encryption" (missing, null or unreadable: not set).
struct AuthenticationState {
    Mornel::LateInit<Models::Authentication::User> _user;
    DecodableDefault::Wrapper<Models::Authentication::Encryption::DefaultSource> _encryption;

    const Models::Authentication::User& user() const { return *_user; }
    const Models::Authentication::Encryption& encryption() const { return *_encryption.wrappedValue; }

    void reflectFields(ReflectedFields& fields) const;

    friend bool operator==(const AuthenticationState&, const AuthenticationState&) = default;

    static const Foundation::CodingKeys<AuthenticationState>& codingKeys();
};

} // namespace Mivell
