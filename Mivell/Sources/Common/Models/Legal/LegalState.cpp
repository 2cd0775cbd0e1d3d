#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"

#include "Platform/HTTPClient/ClientError.hpp"

namespace Mivell {
namespace Models::Legal {
namespace {

template <class T>
Foundation::Decoded<T> required(const Foundation::KeyedDecodingContainer& c, std::string_view key) {
    return c.decode<T>(key);
}

std::int64_t trackingCodeWithBase(std::int64_t base, const std::optional<Foundation::Error>& cause) {
    if (cause)
        if (const auto* client = HTTPClient::asClientError(*cause)) return base + client->kindNumber();
    return base;
}

std::string describe(std::string_view what, bool loaded, const std::optional<Foundation::Error>& cause) {
    if (!loaded) return "The legal documents have not been loaded yet";
    std::string text = "The " + std::string(what) + " could not be updated";
    if (cause) text += ": " + cause->localizedDescription();
    return text;
}

} // namespace

Foundation::EncodeResult TermsOfService::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    if (auto r = c.encode("remoteURL", remoteURL); !r) return r;
    if (auto r = c.encode("remoteVersion", remoteVersion); !r) return r;
    if (auto r = c.encode("remoteEffectiveDate", remoteEffectiveDate); !r) return r;
    if (auto r = c.encodeIfPresent("lastAcceptedVersion", lastAcceptedVersion); !r) return r;
    if (auto r = c.encode("shouldNotifyNewVersion", shouldNotifyNewVersion); !r) return r;
    return c.encodeIfPresent("lastSkippedVersion", lastSkippedVersion);
}

Foundation::Decoded<TermsOfService> TermsOfService::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    const auto& c = *container;
    auto url = required<Foundation::URL>(c, "remoteURL");
    if (!url) return tl::unexpected(std::move(url.error()));
    auto version = required<std::string>(c, "remoteVersion");
    if (!version) return tl::unexpected(std::move(version.error()));
    auto date = c.decodeIfPresent<Foundation::Date>("remoteEffectiveDate");
    if (!date) return tl::unexpected(std::move(date.error()));
    auto accepted = c.decodeIfPresent<std::string>("lastAcceptedVersion");
    if (!accepted) return tl::unexpected(std::move(accepted.error()));
    auto notify = c.decodeIfPresent<bool>("shouldNotifyNewVersion");
    if (!notify) return tl::unexpected(std::move(notify.error()));
    auto skipped = c.decodeIfPresent<std::string>("lastSkippedVersion");
    if (!skipped) return tl::unexpected(std::move(skipped.error()));
    return TermsOfService{std::move(*url), std::move(*version), date->value_or(Foundation::Date::distantPast()),
                          std::move(*accepted), notify->value_or(false), std::move(*skipped)};
}

Foundation::EncodeResult PrivacyNotice::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    if (auto r = c.encode("remoteURL", remoteURL); !r) return r;
    if (auto r = c.encode("remoteVersion", remoteVersion); !r) return r;
    if (auto r = c.encodeIfPresent("lastAcknowledgedVersion", lastAcknowledgedVersion); !r) return r;
    return c.encode("shouldNotifyNewVersion", shouldNotifyNewVersion);
}

Foundation::Decoded<PrivacyNotice> PrivacyNotice::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    const auto& c = *container;
    auto url = required<Foundation::URL>(c, "remoteURL");
    if (!url) return tl::unexpected(std::move(url.error()));
    auto version = required<std::string>(c, "remoteVersion");
    if (!version) return tl::unexpected(std::move(version.error()));
    auto acknowledged = c.decodeIfPresent<std::string>("lastAcknowledgedVersion");
    if (!acknowledged) return tl::unexpected(std::move(acknowledged.error()));
    auto notify = c.decodeIfPresent<bool>("shouldNotifyNewVersion");
    if (!notify) return tl::unexpected(std::move(notify.error()));
    return PrivacyNotice{std::move(*url), std::move(*version), std::move(*acknowledged), notify->value_or(false)};
}

Mornel::JSONValue FirstAcceptance::parameters() const {
    using Object = Mornel::JSONValue::Object;
    return Mornel::JSONValue(Object{{"privacy_policy", Mornel::JSONValue(Object{{"version", privacyNoticeVersion}})},
                                    {"terms_of_service", Mornel::JSONValue(Object{{"version", termsOfServiceVersion}})}});
}

std::int64_t TermsOfServiceError::trackingCode() const { return trackingCodeWithBase(11000, cause); }
std::int64_t PrivacyNoticeError::trackingCode() const { return trackingCodeWithBase(21000, cause); }

Foundation::Error TermsOfServiceError::asError() const {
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
    if (terms.lastAcceptedVersion == terms.remoteVersion) return false;
    if (!terms.shouldNotifyNewVersion) return false;
    if (terms.lastSkippedVersion == terms.remoteVersion) return false;
    return true;
}

bool LegalState::shouldShowPrivacyNoticeUpdate() const {
    if (privacyNotice.isNotPresent()) return false;
    const auto& notice = *privacyNotice;
    if (notice.lastAcknowledgedVersion == notice.remoteVersion) return false;
    return notice.shouldNotifyNewVersion;
}

Foundation::EncodeResult LegalState::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    if (auto r = c.encode("termsOfService", termsOfService); !r) return r;
    return c.encode("privacyNotice", privacyNotice);
}

Foundation::Decoded<LegalState> LegalState::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto terms = container->decode<Mornel::LateInit<Models::Legal::TermsOfService>>("termsOfService");
    if (!terms) return tl::unexpected(std::move(terms.error()));
    auto notice = container->decode<Mornel::LateInit<Models::Legal::PrivacyNotice>>("privacyNotice");
    if (!notice) return tl::unexpected(std::move(notice.error()));
    LegalState state;
    state.termsOfService = std::move(*terms);
    state.privacyNotice = std::move(*notice);
    return state;
}

} // namespace Mivell
