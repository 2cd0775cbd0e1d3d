/*
 * Turns a reachability reading into a connection status and supplies the JSON keys under which the
 * payload and envelope structs are coded. Each key table pairs a key with a member pointer and is
 * a function-local static, built on the first call and then shared, so the returned references
 * stay valid after the call. The status is coded as text through a single table that serves both
 * directions. The key strings are the format a receiver reads: members can be renamed freely, but
 * keys cannot.
 */
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportsInternalModels.hpp"

#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

namespace Mivell::Models::CustomerSupport {
namespace {
// Each status has one row and the texts differ from one another, so the lookup works from value to
// text and back. A new status needs a row here.
constexpr std::pair<ConnectionStatus, std::string_view> statusTexts[] = {{ConnectionStatus::unknown, "unknown"},
                                                                         {ConnectionStatus::disconnected, "disconnected"},
                                                                         {ConnectionStatus::wifi, "wifi"},
                                                                         {ConnectionStatus::cellular, "cellular"}};
} // namespace

std::string_view toString(ConnectionStatus value) { return Runtime::toRawText(statusTexts, value); }
std::optional<ConnectionStatus> connectionStatusFromString(std::string_view text) {
    return Runtime::fromRawText(statusTexts, text);
}
} // namespace Mivell::Models::CustomerSupport

// Placed outside namespace Mivell because a template can only be specialised in a namespace that
// encloses it. It comes ahead of the key tables because a specialisation must be declared before
// the first use that would instantiate it.
template <>
struct Foundation::RawRepresentable<Mivell::Models::CustomerSupport::ConnectionStatus>
    : Runtime::RawTextCoding<Mivell::Models::CustomerSupport::ConnectionStatus,
                                       Mivell::Models::CustomerSupport::toString,
                                       Mivell::Models::CustomerSupport::connectionStatusFromString> {};

namespace Mivell {
namespace Models::CustomerSupport {

ConnectionStatus connectionStatus(const std::optional<Reachability>& reachability) {
    if (!reachability) return ConnectionStatus::unknown;
    // The link flags count only together with reachable. Reachable with both flags gives wifi,
    // reachable with neither gives unknown at the end, and unreachable with viaCellular set gives
    // disconnected.
    if (reachability->reachable && reachability->viaWiFiOrEthernet) return ConnectionStatus::wifi;
    if (reachability->reachable && reachability->viaCellular) return ConnectionStatus::cellular;
    if (!reachability->reachable) return ConnectionStatus::disconnected;
    return ConnectionStatus::unknown;
}

const Foundation::CodingKeys<UserPayload>& UserPayload::codingKeys() {
    static const Foundation::CodingKeys<UserPayload> keys{
        {"backend_id", &UserPayload::backendID},         {"keychain_id", &UserPayload::keychainID},
        {"userdefaults_id", &UserPayload::userDefaultsID}, {"session_id", &UserPayload::sessionID},
        {"country", &UserPayload::country},               {"language", &UserPayload::language},
    };
    return keys;
}

const Foundation::CodingKeys<AppPayload>& AppPayload::codingKeys() {
    // The system version is sent under "ios_version" whatever the platform value says.
    static const Foundation::CodingKeys<AppPayload> keys{
        {"qfx_id", &AppPayload::qfxID},           {"bundle_name", &AppPayload::bundleName},
        {"bundle_version", &AppPayload::bundleVersion}, {"ios_version", &AppPayload::iosVersion},
        {"platform", &AppPayload::platform},       {"intent", &AppPayload::intent},
    };
    return keys;
}

const Foundation::CodingKeys<DevicePayload>& DevicePayload::codingKeys() {
    static const Foundation::CodingKeys<DevicePayload> keys{{"connection_status", &DevicePayload::connectionStatus}};
    return keys;
}

const Foundation::CodingKeys<SupportPayload>& SupportPayload::codingKeys() {
    // The first three members become nested objects, each coded by its own key table, so a key
    // such as "intent" sits under "app" and not at the top level.
    static const Foundation::CodingKeys<SupportPayload> keys{
        {"user", &SupportPayload::user},
        {"app", &SupportPayload::app},
        {"device", &SupportPayload::device},
        {"custom", &SupportPayload::custom},
    };
    return keys;
}

const Foundation::CodingKeys<PrivacyPayload>& PrivacyPayload::codingKeys() {
    static const Foundation::CodingKeys<PrivacyPayload> keys{{"intent", &PrivacyPayload::intent},
                                                             {"user_ids", &PrivacyPayload::userIDs}};
    return keys;
}

} // namespace Models::CustomerSupport

// Filled by position, so the order must match the members of Encryption. Nothing is checked here;
// sealJSON compares the algorithm name when a payload is sealed.
Models::Authentication::Encryption Models::Authentication::Encryption::from(const Augurel::MivellRemoteConfiguration& remote) {
    return {remote.encryptionAlgorithm, remote.encryptionKeyID, remote.encryptionPublicKey};
}

const Foundation::CodingKeys<EncryptedPayload>& EncryptedPayload::codingKeys() {
    // The "session_key" value is the AES key already encrypted with the RSA public key, and
    // "key_id" carries the ID configured alongside that public key.
    static const Foundation::CodingKeys<EncryptedPayload> keys{
        {"algorithm", &EncryptedPayload::algorithm}, {"key_id", &EncryptedPayload::keyID},
        {"session_key", &EncryptedPayload::sessionKey}, {"iv", &EncryptedPayload::iv},
        {"payload", &EncryptedPayload::payload},
    };
    return keys;
}

} // namespace Mivell
