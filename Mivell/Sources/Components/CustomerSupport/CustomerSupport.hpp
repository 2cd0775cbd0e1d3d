#pragma once

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportsInternalModels.hpp"
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Hestora/Sources/Helpers/HestoraId.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>


namespace Mivell {

// The one failure of compressing a payload, described as "Compression failed".
struct CompressionError {
    enum class Kind { compressionFailed };
    Kind kind = Kind::compressionFailed;
};
Foundation::Error compressionFailedError();
// "Unsupported algorithm <name>".
Foundation::Error unsupportedAlgorithmError(const std::string& algorithm);

// Raw DEFLATE of `data`; fails with "Compression failed" when the result would
// be longer than the input plus 10 bytes.
tl::expected<Foundation::Data, Foundation::Error> deflated(const Foundation::Data& data);

namespace CustomerSupport {

// The one sealing scheme, "RSA2048PKCS1": the payload's JSON, compressed,
// under a fresh AES-128 key and IV, the key under the backend's RSA public key
// (PKCS #1 v1.5); the envelope's JSON as Base64. Nothing when any step fails
// (logged "Could not encrypt payload: " with the error).
std::optional<std::string> sealJSON(const Foundation::Data& json, const Models::Authentication::Encryption& encryption);

void logSealingFailure(const std::string& error);

template <class Payload>
std::optional<std::string> encrypt(const Payload& payload, const Models::Authentication::Encryption& encryption) {
    auto json = Foundation::JSONEncoder().encode(payload);
    if (!json) {
        logSealingFailure(json.error().description());
        return std::nullopt;
    }
    return sealJSON(*json, encryption);
}

enum class RequestType { customerSupport, privacySupport };
std::string_view toString(RequestType value);

enum class MailProvider { google, apple };

// The values a support payload is built from.
struct PayloadSources {
    std::function<std::optional<std::string>()> backendID;  // none while no user is set
    std::function<std::string()> keychainID;
    std::function<std::string()> userDefaultsID;
    std::function<Foundation::UUID()> sessionID;
    std::function<std::optional<std::string>()> regionCode;
    std::function<std::optional<std::string>()> languageCode;
    std::string qfxID;
    std::function<std::optional<std::string>()> bundleName;
    std::function<std::optional<std::string>()> bundleVersion;
    std::function<std::string()> systemVersion;
    std::function<std::string()> platform;
    std::function<std::optional<Models::CustomerSupport::Reachability>()> reachability;  // none: no monitor
    std::function<std::optional<Foundation::AnyJSON>()> customPayload;
    std::function<std::map<std::string, Hestora::Hestora::Id>()> allIDs;
};

Models::CustomerSupport::SupportPayload supportPayload(const std::string& intent, const PayloadSources& sources);
Models::CustomerSupport::PrivacyPayload privacyPayload(const std::string& intent, const PayloadSources& sources);

// The alert shown when no mail app takes the message.
struct FallbackAlert {
    std::string title;
    std::string message;  // the model's message with the address put in
    std::string copyEmailButton;
    std::string okButton;
    std::function<void()> copyEmail;  // puts the address on the pasteboard
};
FallbackAlert alertModel(const Models::CustomerSupport::CustomerSupportAlertDialogModel& model, const std::string& email,
                         const std::function<void(const std::string&)>& copyToPasteboard);

// What opening a support e-mail reaches: the configuration, the sealing
// settings, the bundle's texts, the mail apps, and the alert presenter (the
// top-most controller in the app).
struct EmailEnvironment {
    CustomerSupportConfigurations configurations;
    std::function<std::optional<Models::Authentication::Encryption>()> encryption;
    std::function<std::optional<std::string>(const std::string& key)> infoText;
    PayloadSources payloadSources;
    std::function<bool(const Foundation::URL&)> canOpenURL;
    // Whether the system opened it, or its error.
    std::function<tl::expected<bool, Foundation::Error>(const Foundation::URL&)> openURL;
    std::function<void(const FallbackAlert&)> presentAlert;
    std::function<void(const std::string&)> copyToPasteboard;
};

// Hands a finished message to the first mail app that takes it, else shows
// the fallback alert; fails only when opening fails with an error.
tl::expected<void, Foundation::Error> openEmail(const std::string& address, const std::string& subject,
                                                const std::string& body,
                                                const Models::CustomerSupport::CustomerSupportAlertDialogModel& fallback,
                                                const EmailEnvironment& environment);

// A composed message.
struct Email {
    std::string address;
    std::string subject;
    std::string body;
};

// The support or privacy e-mail with its sealed block; without sealing
// settings (or when sealing fails) the fallback alert is shown and there is
// no message.
std::optional<Email> composeSupportEmail(const std::string& intent, const std::optional<std::string>& subject,
                                        const std::optional<std::string>& content, RequestType requestType,
                                        const EmailEnvironment& environment);

// Composes the support or privacy e-mail with its sealed block and opens it;
// without sealing settings (or when sealing fails) only the alert is shown.
tl::expected<void, Foundation::Error> openCustomerSupportEmail(const std::string& intent,
                                                               const std::optional<std::string>& subject,
                                                               const std::optional<std::string>& content,
                                                               RequestType requestType,
                                                               const EmailEnvironment& environment);

} // namespace CustomerSupport

} // namespace Mivell
