/*
 * Builds a support or privacy e-mail whose body carries an encrypted block of user and app values,
 * and hands it to a mail app. The values go from the payload sources into a payload struct, then
 * through JSON, raw DEFLATE, hybrid encryption and a Base64 envelope, and end between two marker
 * lines of the body. Sealing must succeed before a message is composed; otherwise an alert with
 * the address is presented. The same kind of alert is the fallback when no mail app opens the
 * message. What the functions need from the app reaches them through the environment's callbacks,
 * and they share no mutable state.
 */
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupport.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Lingrel/Lingrel.hpp"
#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Gzip/Gzip.hpp"

namespace Mivell {

namespace {
constexpr std::string_view sealingAlgorithm = "RSA2048PKCS1";
// Letters, digits and the query punctuation that cannot end or split a
// parameter: "&", "=" and "+" inside a value are escaped, so a subject or body
// holding them (the sealed block's Base64 holds "+" and "=") arrives whole.
constexpr std::string_view queryAllowed = "!$'()*,;:@/?";
} // namespace

Foundation::Error compressionFailedError() {
    return Foundation::Error::typed(CompressionError{}, "Mivell.CompressionError", 0, "Compression failed");
}

Foundation::Error unsupportedAlgorithmError(const std::string& algorithm) {
    return Foundation::Error("Mivell.Models.Authentication.Encryption.Error", 0, "Unsupported algorithm " + algorithm);
}

tl::expected<Foundation::Data, Foundation::Error> deflated(const Foundation::Data& data) {
    auto compressed = Gzip::compress(Gzip::ByteView(data.data(), data.count()), Gzip::Format::raw);
    // An empty result counts as a failure too. The limit is inclusive: for 100 bytes of input a
    // result of 110 bytes passes and one of 111 fails.
    if (!compressed || compressed->isEmpty() || compressed->count() > data.count() + 10)
        return tl::unexpected(compressionFailedError());
    return std::move(*compressed);
}

namespace CustomerSupport {

void logSealingFailure(const std::string& error) {
    Logger::log("Could not encrypt payload: " + error, Logger::MivellCategory::customerSupport);
}

std::optional<std::string> sealJSON(const Foundation::Data& json, const Models::Authentication::Encryption& encryption) {
    auto compressed = deflated(json);
    if (!compressed) {
        logSealingFailure(compressed.error().localizedDescription());
        return std::nullopt;
    }
    // The name must match exactly, letter case included. Compression has already run by now, so a
    // payload that would fail both steps is logged as a compression failure.
    if (encryption.algorithm != sealingAlgorithm) {
        logSealingFailure(unsupportedAlgorithmError(encryption.algorithm).localizedDescription());
        return std::nullopt;
    }
    // The compressed bytes are what gets encrypted, so a reader has to decrypt first and inflate
    // second.
    auto sealed = Crypto::hybridEncrypt(Crypto::ByteView(compressed->data(), compressed->count()), encryption.publicKey);
    if (!sealed) {
        logSealingFailure(sealed.error().localizedDescription());
        return std::nullopt;
    }
    // Filled by position, and all five members are strings, so two swapped values would still
    // compile. The key, IV and data are raw bytes, which JSON strings cannot hold, hence the
    // Base64 on each.
    const EncryptedPayload envelope{std::string(sealingAlgorithm), encryption.keyID,
                                    sealed->encryptedKey.base64EncodedString(), sealed->iv.base64EncodedString(),
                                    sealed->encryptedData.base64EncodedString()};
    auto envelopeJSON = Foundation::JSONEncoder().encode(envelope);
    if (!envelopeJSON) {
        logSealingFailure(envelopeJSON.error().description());
        return std::nullopt;
    }
    // This is a second layer of Base64 over the whole JSON text. A reader decodes it, parses the
    // JSON, and then decodes the three binary members one by one.
    return envelopeJSON->base64EncodedString();
}

std::string_view toString(RequestType value) {
    // Any value other than customerSupport reads as "privacySupport", so a new request type needs
    // its own case here.
    return value == RequestType::customerSupport ? "customerSupport" : "privacySupport";
}

Models::CustomerSupport::SupportPayload supportPayload(const std::string& intent, const PayloadSources& sources) {
    using namespace Models::CustomerSupport;
    SupportPayload payload;
    // Filled by position, in the order UserPayload declares its members. A missing backend ID,
    // region or language becomes an empty string, so its key is still there for the reader.
    payload.user = {sources.backendID().value_or(""), sources.keychainID(), sources.userDefaultsID(),
                    sources.sessionID(), sources.regionCode().value_or(""), sources.languageCode().value_or("")};
    payload.app = {sources.qfxID, sources.bundleName().value_or(""), sources.bundleVersion().value_or(""),
                   sources.systemVersion(), sources.platform(), intent};
    payload.device.connectionStatus = connectionStatus(sources.reachability());
    payload.custom = sources.customPayload();
    return payload;
}

Models::CustomerSupport::PrivacyPayload privacyPayload(const std::string& intent, const PayloadSources& sources) {
    Models::CustomerSupport::PrivacyPayload payload{intent, {}};
    // Only the id member of each entry is taken, under the entry's name. With no entries the map
    // stays empty and the payload is still sealed.
    for (const auto& [name, identifier] : sources.allIDs()) payload.userIDs[name] = identifier.id;
    return payload;
}

FallbackAlert alertModel(const Models::CustomerSupport::CustomerSupportAlertDialogModel& model, const std::string& email,
                         const std::function<void(const std::string&)>& copyToPasteboard) {
    // The closure keeps its own copies of the callback and the address, because the button can be
    // tapped after this call has returned and the caller's references are gone.
    return {model.title, Lingrel::format(model.message, {email}), model.copyEmailButton, model.okButton,
            [copyToPasteboard, email] { copyToPasteboard(email); }};
}

tl::expected<void, Foundation::Error> openEmail(const std::string& address, const std::string& subject,
                                                const std::string& body,
                                                const Models::CustomerSupport::CustomerSupportAlertDialogModel& fallback,
                                                const EmailEnvironment& environment) {
    // Each part is escaped before the URL is joined, so the "&" and "=" that separate the
    // parameters stay intact. A subject "A&B" goes in as "A%26B".
    const auto to = Foundation::URL::percentEncoded(address, queryAllowed);
    const auto encodedSubject = Foundation::URL::percentEncoded(subject, queryAllowed);
    const auto encodedBody = Foundation::URL::percentEncoded(body, queryAllowed);
    std::optional<Foundation::URL> chosen;
    // Google's app is tried first and the mailto handler second; the first URL that parses and can
    // be opened wins. The address is a parameter in the first form and the path in the second, so
    // the subject follows "&" in one and "?" in the other.
    for (auto provider : {MailProvider::google, MailProvider::apple}) {
        const auto text = provider == MailProvider::google
                              ? "googlegmail:///co?to=" + to + "&subject=" + encodedSubject + "&body=" + encodedBody
                              : "mailto:" + to + "?subject=" + encodedSubject + "&body=" + encodedBody;
        auto url = Foundation::URL::string(text);
        if (url && environment.canOpenURL(*url)) {
            chosen = std::move(url);
            break;
        }
    }
    bool opened = false;
    if (chosen) {
        auto result = environment.openURL(*chosen);
        // An error ends the call here without an alert. A plain false leaves opened unset and
        // falls through to the alert, just as finding no provider does.
        if (!result) return tl::unexpected(std::move(result.error()));
        opened = *result;
    }
    if (!opened) environment.presentAlert(alertModel(fallback, address, environment.copyToPasteboard));
    return {};
}

std::optional<Email> composeSupportEmail(const std::string& intent, const std::optional<std::string>& subject,
                                        const std::optional<std::string>& content, RequestType requestType,
                                        const EmailEnvironment& environment) {
    Logger::log("Opening email to support for " + std::string(toString(requestType)),
                Logger::MivellCategory::customerSupport);
    const auto& configurations = environment.configurations;
    const bool privacy = requestType == RequestType::privacySupport;
    const auto& recipient = privacy ? configurations.privacyEmail : configurations.supportEmail;

    std::optional<std::string> sealed;
    // The payload sources are read only inside this branch, so without sealing settings no user or
    // app value is collected.
    if (auto encryption = environment.encryption()) {
        sealed = privacy ? encrypt(privacyPayload(intent, environment.payloadSources), *encryption)
                         : encrypt(supportPayload(intent, environment.payloadSources), *encryption);
    }
    if (!sealed) {
        Logger::log("No sealed payload: showing the support address instead", Logger::MivellCategory::customerSupport);
        environment.presentAlert(alertModel(configurations.alertDialogModel, recipient, environment.copyToPasteboard));
        return std::nullopt;
    }
    const std::string dashes(32, '-');
    // With content the body is that text, a blank line, two rows of 32 dashes and the outro.
    // Without it the intro and outro are joined directly, so any line break between them has to be
    // in the configured texts.
    std::string body = content ? *content + "\n\n" + dashes + "\n" + dashes + "\n" + configurations.emailOutroMessage
                               : configurations.emailIntroMessage + configurations.emailOutroMessage;
    body += "\n\n---AA---\n" + *sealed + "\n---EE---\n";
    // A given subject is used even when it is empty. The bundle text is looked up only when there
    // is none, and a missing text leaves the subject empty.
    auto finalSubject = subject ? *subject : environment.infoText(privacy ? "privacySubject" : "supportSubject").value_or("");
    return Email{recipient, std::move(finalSubject), std::move(body)};
}

tl::expected<void, Foundation::Error> openCustomerSupportEmail(const std::string& intent,
                                                               const std::optional<std::string>& subject,
                                                               const std::optional<std::string>& content,
                                                               RequestType requestType,
                                                               const EmailEnvironment& environment) {
    auto email = composeSupportEmail(intent, subject, content, requestType, environment);
    // The alert has already been presented at this point, so the call counts as a success and the
    // caller cannot tell it from an opened mail.
    if (!email) return {};
    return openEmail(email->address, email->subject, email->body, environment.configurations.alertDialogModel, environment);
}

} // namespace CustomerSupport
} // namespace Mivell
