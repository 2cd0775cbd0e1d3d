/*
 * Value types for the data sent with a support or privacy e-mail, and for the envelope that
 * carries it encrypted. A reachability reading is reduced to a status, the status joins the user
 * and app values in a payload, and the key tables tell the JSON coder how to write each struct.
 * Several of the structs are filled by position, so reordering their members would silently move
 * values to other keys.
 */
#pragma once

#include "Mivell/Sources/Common/Models/Augurel/AuthenticationState.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

namespace Models::CustomerSupport {

enum class ConnectionStatus { unknown, disconnected, wifi, cellular };
std::string_view toString(ConnectionStatus value);
std::optional<ConnectionStatus> connectionStatusFromString(std::string_view text);

// What the network-reachability monitor reports.
struct Reachability {
    bool reachable = false;
    bool viaWiFiOrEthernet = false;
    bool viaCellular = false;
};
// Wi-Fi wins over cellular; no monitor: unknown.
ConnectionStatus connectionStatus(const std::optional<Reachability>& reachability);

// The strings are not optional: a value the app cannot supply is held as an empty string.
struct UserPayload {
    std::string backendID;
    std::string keychainID;
    std::string userDefaultsID;
    Foundation::UUID sessionID;
    std::string country;
    std::string language;
    static const Foundation::CodingKeys<UserPayload>& codingKeys();
    friend bool operator==(const UserPayload&, const UserPayload&) = default;
};

struct AppPayload {
    std::string qfxID;
    std::string bundleName;
    std::string bundleVersion;
    std::string iosVersion;
    std::string platform;
    // Passed in by whoever requests the e-mail, while the other members come from the payload
    // sources.
    std::string intent;
    static const Foundation::CodingKeys<AppPayload>& codingKeys();
    friend bool operator==(const AppPayload&, const AppPayload&) = default;
};

struct DevicePayload {
    ConnectionStatus connectionStatus = ConnectionStatus::unknown;
    static const Foundation::CodingKeys<DevicePayload>& codingKeys();
    friend bool operator==(const DevicePayload&, const DevicePayload&) = default;
};

struct SupportPayload {
    UserPayload user;
    AppPayload app;
    DevicePayload device;
    std::optional<Foundation::AnyJSON> custom;  // left out when none
    static const Foundation::CodingKeys<SupportPayload>& codingKeys();
    friend bool operator==(const SupportPayload&, const SupportPayload&) = default;
};

struct PrivacyPayload {
    std::string intent;
    // Identifiers by name, so a name can hold only one.
    std::map<std::string, std::string> userIDs;
    static const Foundation::CodingKeys<PrivacyPayload>& codingKeys();
    friend bool operator==(const PrivacyPayload&, const PrivacyPayload&) = default;
};

} // namespace Models::CustomerSupport

// The sealed envelope.
struct EncryptedPayload {
    std::string algorithm;
    std::string keyID;
    // Base64 of the AES key after RSA encryption, not of the plain key.
    std::string sessionKey;
    // Base64 of the IV, which the receiver needs besides the key to decrypt the payload.
    std::string iv;
    // Base64 of the encrypted bytes, which decrypt to compressed JSON.
    std::string payload;
    static const Foundation::CodingKeys<EncryptedPayload>& codingKeys();
    friend bool operator==(const EncryptedPayload&, const EncryptedPayload&) = default;
};

} // namespace Mivell
