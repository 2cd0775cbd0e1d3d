/*
 * Decides when changed legal documents are shown again, and turns failures about them into errors
 * and tracking numbers. The decisions compare the version the backend announced with the versions
 * stored beside it, so they need no other state. Both error types share the two helpers below and
 * differ in their base number, domain and wording. The key tables define the stored form from
 * which those versions come back.
 */
#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"

#include "Platform/HTTPClient/ClientError.hpp"

namespace Mivell {
namespace Models::Legal {
namespace {

// Only a cause that is an HTTP client error moves the number: base 11000 with kind number 3 gives
// 11003. Without a cause, or with one of another type, the bare base is returned.
std::int64_t trackingCodeWithBase(std::int64_t base, const std::optional<Foundation::Error>& cause) {
    if (cause)
        if (const auto* client = HTTPClient::asClientError(*cause)) return base + client->kindNumber();
    return base;
}

// While the documents are not loaded, both the document's name and the cause are ignored, since
// the message concerns the two documents together.
std::string describe(std::string_view what, bool loaded, const std::optional<Foundation::Error>& cause) {
    if (!loaded) return "The legal documents have not been loaded yet";
    std::string text = "The " + std::string(what) + " could not be updated";
    if (cause) text += ": " + cause->localizedDescription();
    return text;
}

} // namespace

const Foundation::CodingKeys<TermsOfService>& TermsOfService::codingKeys() {
    // Entries with a third element fall back to it when the key is missing, so input written
    // without the flag still decodes, with no notification asked for.
    static const Foundation::CodingKeys<TermsOfService> keys{
        {"remoteURL", &TermsOfService::remoteURL},
        {"remoteVersion", &TermsOfService::remoteVersion},
        {"remoteEffectiveDate", &TermsOfService::remoteEffectiveDate, Foundation::Date::distantPast()},
        {"lastAcceptedVersion", &TermsOfService::lastAcceptedVersion},
        {"shouldNotifyNewVersion", &TermsOfService::shouldNotifyNewVersion, false},
        {"lastSkippedVersion", &TermsOfService::lastSkippedVersion},
    };
    return keys;
}

const Foundation::CodingKeys<PrivacyNotice>& PrivacyNotice::codingKeys() {
    static const Foundation::CodingKeys<PrivacyNotice> keys{
        {"remoteURL", &PrivacyNotice::remoteURL},
        {"remoteVersion", &PrivacyNotice::remoteVersion},
        {"lastAcknowledgedVersion", &PrivacyNotice::lastAcknowledgedVersion},
        {"shouldNotifyNewVersion", &PrivacyNotice::shouldNotifyNewVersion, false},
    };
    return keys;
}

Mornel::JSONValue FirstAcceptance::parameters() const {
    using Object = Mornel::JSONValue::Object;
    return Mornel::JSONValue(Object{{"privacy_policy", Mornel::JSONValue(Object{{"version", privacyNoticeVersion}})},
                                    {"terms_of_service", Mornel::JSONValue(Object{{"version", termsOfServiceVersion}})}});
}

std::int64_t TermsOfServiceError::trackingCode() const { return trackingCodeWithBase(11000, cause); }
std::int64_t PrivacyNoticeError::trackingCode() const { return trackingCodeWithBase(21000, cause); }

Foundation::Error TermsOfServiceError::asError() const {
    // The error carries a copy of this value, which is what from() gets back. The code is the
    // enumerator's position, 0 for a failed update and 1 for documents not loaded, so reordering
    // the cases changes it.
    return Foundation::Error::typed(*this, std::string(domain), static_cast<long>(kind),
                                    describe("terms of service", kind != Case::documentsNotLoaded, cause));
}

Foundation::Error PrivacyNoticeError::asError() const {
    return Foundation::Error::typed(*this, std::string(domain), static_cast<long>(kind),
                                    describe("privacy notice", kind != Case::documentsNotLoaded, cause));
}

} // namespace Models::Legal

bool LegalState::shouldShowTermsOfServiceUpdate() const {
    if (termsOfService.isNotPresent()) return false;
    const auto& terms = *termsOfService;
    // Versions are compared for equality, not order, and an empty optional equals no version, so a
    // user who never accepted passes this check.
    if (terms.lastAcceptedVersion == terms.remoteVersion) return false;
    if (!terms.shouldNotifyNewVersion) return false;
    // A skip holds for one version only: with "3" skipped, remote "3" stays hidden, but remote "4"
    // is shown if the flag is set.
    if (terms.lastSkippedVersion == terms.remoteVersion) return false;
    return true;
}

bool LegalState::shouldShowPrivacyNoticeUpdate() const {
    if (privacyNotice.isNotPresent()) return false;
    const auto& notice = *privacyNotice;
    // Unlike the terms, the notice has no skipped version, so once the versions differ the flag
    // alone decides.
    if (notice.lastAcknowledgedVersion == notice.remoteVersion) return false;
    return notice.shouldNotifyNewVersion;
}

const Foundation::CodingKeys<LegalState>& LegalState::codingKeys() {
    static const Foundation::CodingKeys<LegalState> keys{
        {"termsOfService", &LegalState::termsOfService},
        {"privacyNotice", &LegalState::privacyNotice},
    };
    return keys;
}

} // namespace Mivell
