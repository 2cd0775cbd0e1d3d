#pragma once

#include "Mivell/Sources/Common/Utilities/SemanticVersion.hpp"
#include "Mivell/Sources/Common/Models/Marketing/MarketingState.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mivell::Augurel {

using SKANStrategy = MarketingState::SKANStrategy;

// The framework's share of the "settings" object of the set-up answer. Every
// key is required but the two event lists (missing or null: empty) and
// "skan_strategy" (missing or null: old); encoding writes every key.
struct MivellRemoteConfiguration {
    std::int64_t softTriggersFactor = 0;
    std::int64_t hardTriggersFactor = 0;
    std::int64_t reviewMaxRequestsPerVersion = 0;
    double reviewMinTimeBetweenRequests = 0;
    bool reviewSkipSurvey = false;
    double reviewShowNativePromptChance = 0;
    std::string tosVersion;
    Foundation::URL tosURL;
    std::string tosEffectiveDateString;
    std::string pnVersion;
    Foundation::URL pnURL;
    std::vector<std::string> tavloTecnicalEvents;
    std::vector<std::string> tavloProfilingOnlyEvents;
    bool isTestFlight = false;
    bool isBaselineUser = false;
    std::map<std::string, std::int64_t> experiments;
    SemanticVersion minRequiredBuildVersion;
    std::string encryptionAlgorithm;
    std::string encryptionKeyID;
    std::string encryptionPublicKey;
    SKANStrategy skanStrategy = SKANStrategy::old;

    // The addresses to link the legal texts to: only an https address is
    // kept, otherwise the text is shown without a link.
    std::optional<Foundation::URL> termsOfServiceLink() const;
    std::optional<Foundation::URL> privacyNoticeLink() const;

    static const Foundation::CodingKeys<MivellRemoteConfiguration>& codingKeys();
    friend bool operator==(const MivellRemoteConfiguration&, const MivellRemoteConfiguration&) = default;
};

// Whether the address is one the app may link a legal text to (scheme "https").
std::optional<Foundation::URL> secureLegalLink(const Foundation::URL& url);

struct PrivacyNotice {
    std::optional<std::string> lastAcknowledgedVersion;
    static const Foundation::CodingKeys<PrivacyNotice>& codingKeys();
    friend bool operator==(const PrivacyNotice&, const PrivacyNotice&) = default;
};

struct TermsOfService {
    std::optional<std::string> lastAcceptedVersion;
    static const Foundation::CodingKeys<TermsOfService>& codingKeys();
    friend bool operator==(const TermsOfService&, const TermsOfService&) = default;
};

// The backend's user ("me").
struct UserModel {
    std::string id;
    bool isQuillferner = false;
    PrivacyNotice privacyNotice;
    TermsOfService termsOfService;
    static const Foundation::CodingKeys<UserModel>& codingKeys();
    friend bool operator==(const UserModel&, const UserModel&) = default;
};

struct LegalNotifications {
    bool shouldNotifyPrivacyPolicy = false;
    bool shouldNotifyTermsOfService = false;
    static const Foundation::CodingKeys<LegalNotifications>& codingKeys();
    friend bool operator==(const LegalNotifications&, const LegalNotifications&) = default;
};

namespace Internals {
// "Cannot decode data into <type>: <error>" / "Cannot encode <type> into
// encoder with error <error>", to the framework's log.
void logDecodingFailure(std::string_view typeName, const Foundation::DecodingError& error);
void logEncodingFailure(std::string_view typeName, const Foundation::EncodingError& error);

template <Foundation::Decodable T>
Foundation::Decoded<T> decodeLogging(const Foundation::Decoder& decoder) {
    auto value = Foundation::decodeValue<T>(decoder);
    if (!value) logDecodingFailure(Foundation::typeName<T>(), value.error());
    return value;
}

template <Foundation::Encodable T>
Foundation::EncodeResult encodeLogging(const T& value, const Foundation::Encoder& encoder) {
    auto result = Foundation::encodeValue(encoder, value);
    if (!result) logEncodingFailure(Foundation::typeName<T>(), result.error());
    return result;
}
} // namespace Internals

// The "settings" object read twice: the framework's keys, then the app's.
template <class AppSettings>
struct Settings {
    AppSettings appSettings;
    MivellRemoteConfiguration mivellSettings;

    static Foundation::Decoded<Settings> decode(const Foundation::Decoder& decoder) {
        auto mivell = Internals::decodeLogging<MivellRemoteConfiguration>(decoder);
        if (!mivell) return tl::unexpected(std::move(mivell.error()));
        auto app = Internals::decodeLogging<AppSettings>(decoder);
        if (!app) return tl::unexpected(std::move(app.error()));
        return Settings{std::move(*app), std::move(*mivell)};
    }
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        if (auto result = Internals::encodeLogging(appSettings, encoder); !result) return result;
        return Internals::encodeLogging(mivellSettings, encoder);
    }
};

// The set-up answer with the framework's settings only. Keys "settings",
// "me" and "legal_notifications", all required.
struct AnySetupResponse {
    MivellRemoteConfiguration mivellSettings;
    UserModel userModel;
    LegalNotifications legalNotifications;

    static const Foundation::CodingKeys<AnySetupResponse>& codingKeys();
};

// The set-up answer with the app's settings too, under the same keys.
template <class AppSettings>
struct SetupResponse {
    Settings<AppSettings> settings;
    UserModel userModel;
    LegalNotifications legalNotifications;

    static const Foundation::CodingKeys<SetupResponse>& codingKeys() {
        static const Foundation::CodingKeys<SetupResponse> keys{
            {"settings", &SetupResponse::settings},
            {"me", &SetupResponse::userModel},
            {"legal_notifications", &SetupResponse::legalNotifications},
        };
        return keys;
    }

    // The untyped answer: the app's settings dropped.
    AnySetupResponse any() const { return AnySetupResponse{settings.mivellSettings, userModel, legalNotifications}; }
};

} // namespace Mivell::Augurel
