#pragma once

#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

class ReflectedFields;

namespace Models::Legal {

// The current terms as the backend announced them, and what this user did
// about them. Only `lastSkippedVersion` changes after the value is made.
struct TermsOfService {
    Foundation::URL remoteURL;
    std::string remoteVersion;
    Foundation::Date remoteEffectiveDate;
    std::optional<std::string> lastAcceptedVersion;
    bool shouldNotifyNewVersion = false;
    std::optional<std::string> lastSkippedVersion;

    // Address and version required; a missing or null effective date is the
    // distant past, a missing flag false, missing versions none. The absent
    // optional versions are left out when encoding.
    static const Foundation::CodingKeys<TermsOfService>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const TermsOfService&, const TermsOfService&) = default;
};

struct PrivacyNotice {
    Foundation::URL remoteURL;
    std::string remoteVersion;
    std::optional<std::string> lastAcknowledgedVersion;
    bool shouldNotifyNewVersion = false;

    // The same: a missing flag false, a missing version none.
    static const Foundation::CodingKeys<PrivacyNotice>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const PrivacyNotice&, const PrivacyNotice&) = default;
};

// The body of the first acceptance of both documents.
struct FirstAcceptance {
    std::string privacyNoticeVersion;
    std::string termsOfServiceVersion;

    // {"privacy_policy": {"version": ...}, "terms_of_service": {"version": ...}}
    Mornel::JSONValue parameters() const;
    friend bool operator==(const FirstAcceptance&, const FirstAcceptance&) = default;
};

// Why a legal action about the terms failed: the backend refused or could not
// be reached (the cause is the backend client's error), or the documents have
// not been delivered by the backend yet, so there is nothing to answer.
struct TermsOfServiceError {
    enum class Case { backendTOSUpdateFailed, documentsNotLoaded };
    static constexpr std::string_view domain = "Mivell.Models.Legal.TermsOfServiceError";

    Case kind = Case::backendTOSUpdateFailed;
    std::optional<Foundation::Error> cause;

    static TermsOfServiceError backendTOSUpdateFailed(std::optional<Foundation::Error> cause) {
        return {Case::backendTOSUpdateFailed, std::move(cause)};
    }
    static TermsOfServiceError documentsNotLoaded() { return {Case::documentsNotLoaded, std::nullopt}; }

    // 11000, plus the kind number of the HTTP client's error when that is the cause.
    std::int64_t trackingCode() const;
    // The platform form (code: the case's position), carrying this value.
    Foundation::Error asError() const;
    static const TermsOfServiceError* from(const Foundation::Error& error) { return error.as<TermsOfServiceError>(); }
};

// The same for the privacy notice and the first acceptance; base 21000.
struct PrivacyNoticeError {
    enum class Case { backendPNUpdateFailed, documentsNotLoaded };
    static constexpr std::string_view domain = "Mivell.Models.Legal.PrivacyNoticeError";

    Case kind = Case::backendPNUpdateFailed;
    std::optional<Foundation::Error> cause;

    static PrivacyNoticeError backendPNUpdateFailed(std::optional<Foundation::Error> cause) {
        return {Case::backendPNUpdateFailed, std::move(cause)};
    }
    static PrivacyNoticeError documentsNotLoaded() { return {Case::documentsNotLoaded, std::nullopt}; }

    std::int64_t trackingCode() const;
    Foundation::Error asError() const;
    static const PrivacyNoticeError* from(const Foundation::Error& error) { return error.as<PrivacyNoticeError>(); }
};

} // namespace Models::Legal

// The framework's legal slice: the two documents, unset until the backend
// first delivered them, and the tracking consent (never stored). Persisted as
// {"termsOfService": null | {...}, "privacyNotice": null | {...}}.
struct LegalState {
    Mornel::LateInit<Models::Legal::TermsOfService> termsOfService;
    Mornel::LateInit<Models::Legal::PrivacyNotice> privacyNotice;
    TrackingConsentState trackingConsent;

    // Whether the updated terms must be shown: not while unset, accepted,
    // not to be notified or skipped on this device.
    bool shouldShowTermsOfServiceUpdate() const;
    // Whether the updated notice must be shown: not while unset or
    // acknowledged; otherwise as the backend asks.
    bool shouldShowPrivacyNoticeUpdate() const;
    // The notice's address; none while the notice is unset.
    std::optional<Foundation::URL> privacyNoticeURL() const {
        if (!privacyNotice.isPresent()) return std::nullopt;
        return privacyNotice->remoteURL;
    }

    // Both keys required (null: unset); the consent state is not coded and
    // starts empty.
    static const Foundation::CodingKeys<LegalState>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const LegalState&, const LegalState&) = default;
};

} // namespace Mivell
