#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell::Augurel {
namespace {

// Reads the members in order; the first failure is kept and ends the reading.
class Reader {
public:
    explicit Reader(const Foundation::KeyedDecodingContainer& container) : container_(container) {}

    template <class T>
    T required(std::string_view key) {
        if (error_) return fallback<T>();
        auto value = container_.decode<T>(key);
        if (!value) {
            error_ = std::move(value.error());
            return fallback<T>();
        }
        return std::move(*value);
    }

    // Missing or null: the default.
    template <class T>
    T optional(std::string_view key, T defaultValue) {
        if (error_) return defaultValue;
        auto value = container_.decodeIfPresent<T>(key);
        if (!value) {
            error_ = std::move(value.error());
            return defaultValue;
        }
        return value->value_or(std::move(defaultValue));
    }

    SKANStrategy strategy(std::string_view key) {
        auto text = optional<std::optional<std::string>>(key, std::nullopt);
        if (error_ || !text) return SKANStrategy::old;
        auto strategy = skanStrategyFromString(*text);
        if (!strategy)
            error_ = container_.dataCorruptedError(key, "Cannot initialize SKANStrategy from invalid String value " + *text);
        return strategy.value_or(SKANStrategy::old);
    }

    const std::optional<Foundation::DecodingError>& error() const { return error_; }

private:
    template <class T>
    static T fallback() {
        if constexpr (std::is_same_v<T, Foundation::URL>) {
            return Foundation::URL::fileURLWithPath("/", true);
        } else {
            return T{};
        }
    }

    const Foundation::KeyedDecodingContainer& container_;
    std::optional<Foundation::DecodingError> error_;
};

} // namespace

std::optional<Foundation::URL> secureLegalLink(const Foundation::URL& url) {
    if (url.scheme() != std::optional<std::string>("https") || !url.host() || url.host()->empty()) return std::nullopt;
    return url;
}

std::optional<Foundation::URL> MivellRemoteConfiguration::termsOfServiceLink() const { return secureLegalLink(tosURL); }
std::optional<Foundation::URL> MivellRemoteConfiguration::privacyNoticeLink() const { return secureLegalLink(pnURL); }

Foundation::Decoded<MivellRemoteConfiguration> MivellRemoteConfiguration::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    Reader r(*container);
    MivellRemoteConfiguration value{
        r.required<std::int64_t>("soft_trigger_factor"),
        r.required<std::int64_t>("hard_trigger_factor"),
        r.required<std::int64_t>("max_requests_per_version"),
        r.required<double>("min_time_between_requests"),
        r.required<bool>("review_skip_survey"),
        r.required<double>("review_show_native_prompt_chance"),
        r.required<std::string>("__terms_of_service_version__"),
        r.required<Foundation::URL>("__terms_of_service_url__"),
        r.required<std::string>("__terms_of_service_effective_date__"),
        r.required<std::string>("__privacy_policy_version__"),
        r.required<Foundation::URL>("__privacy_policy_url__"),
        r.optional<std::vector<std::string>>("tavlo_technical_events", {}),
        r.optional<std::vector<std::string>>("tavlo_profiling_only_events", {}),
        r.required<bool>("__is_testflight__"),
        r.required<bool>("__is_baseline__"),
        r.required<std::map<std::string, std::int64_t>>("__experiments__"),
        r.required<SemanticVersion>("__min_required_build_version__"),
        r.required<std::string>("__encryption_algorithm__"),
        r.required<std::string>("__encryption_key_id__"),
        r.required<std::string>("__encryption_public_key__"),
        r.strategy("skan_strategy"),
    };
    if (r.error()) return tl::unexpected(*r.error());
    return value;
}

Foundation::EncodeResult MivellRemoteConfiguration::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    Foundation::EncodeResult result;
    auto put = [&](std::string_view key, const auto& member) {
        if (result) result = c.encode(key, member);
    };
    put("soft_trigger_factor", softTriggersFactor);
    put("hard_trigger_factor", hardTriggersFactor);
    put("max_requests_per_version", reviewMaxRequestsPerVersion);
    put("min_time_between_requests", reviewMinTimeBetweenRequests);
    put("review_skip_survey", reviewSkipSurvey);
    put("review_show_native_prompt_chance", reviewShowNativePromptChance);
    put("__terms_of_service_version__", tosVersion);
    put("__terms_of_service_url__", tosURL);
    put("__terms_of_service_effective_date__", tosEffectiveDateString);
    put("__privacy_policy_version__", pnVersion);
    put("__privacy_policy_url__", pnURL);
    put("tavlo_technical_events", tavloTecnicalEvents);
    put("tavlo_profiling_only_events", tavloProfilingOnlyEvents);
    put("__is_testflight__", isTestFlight);
    put("__is_baseline__", isBaselineUser);
    put("__experiments__", experiments);
    put("__min_required_build_version__", minRequiredBuildVersion);
    put("__encryption_algorithm__", encryptionAlgorithm);
    put("__encryption_key_id__", encryptionKeyID);
    put("__encryption_public_key__", encryptionPublicKey);
    put("skan_strategy", std::string(toString(skanStrategy)));
    return result;
}

const Foundation::CodingKeys<PrivacyNotice>& PrivacyNotice::codingKeys() {
    static const Foundation::CodingKeys<PrivacyNotice> keys{
        {"last_acknowledged_version", &PrivacyNotice::lastAcknowledgedVersion}};
    return keys;
}

const Foundation::CodingKeys<TermsOfService>& TermsOfService::codingKeys() {
    static const Foundation::CodingKeys<TermsOfService> keys{{"last_accepted_version", &TermsOfService::lastAcceptedVersion}};
    return keys;
}

const Foundation::CodingKeys<UserModel>& UserModel::codingKeys() {
    static const Foundation::CodingKeys<UserModel> keys{
        {"unique_id", &UserModel::id},
        {"is_quillferner", &UserModel::isQuillferner},
        {"privacy_notice", &UserModel::privacyNotice},
        {"terms_of_service", &UserModel::termsOfService},
    };
    return keys;
}

const Foundation::CodingKeys<LegalNotifications>& LegalNotifications::codingKeys() {
    static const Foundation::CodingKeys<LegalNotifications> keys{
        {"to_notify_privacy_policy", &LegalNotifications::shouldNotifyPrivacyPolicy},
        {"to_notify_terms_of_service", &LegalNotifications::shouldNotifyTermsOfService},
    };
    return keys;
}

Foundation::Decoded<AnySetupResponse> AnySetupResponse::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto settings = container->decode<MivellRemoteConfiguration>("settings");
    if (!settings) return tl::unexpected(std::move(settings.error()));
    auto me = container->decode<UserModel>("me");
    if (!me) return tl::unexpected(std::move(me.error()));
    auto legal = container->decode<LegalNotifications>("legal_notifications");
    if (!legal) return tl::unexpected(std::move(legal.error()));
    return AnySetupResponse{std::move(*settings), std::move(*me), std::move(*legal)};
}

Foundation::EncodeResult AnySetupResponse::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto result = container.encode("settings", mivellSettings); !result) return result;
    if (auto result = container.encode("me", userModel); !result) return result;
    return container.encode("legal_notifications", legalNotifications);
}

namespace Internals {

void logDecodingFailure(std::string_view typeName, const Foundation::DecodingError& error) {
    Logger::log("Cannot decode data into " + std::string(typeName) + ": " + error.description(), Logger::MivellCategory::augurel);
}

void logEncodingFailure(std::string_view typeName, const Foundation::EncodingError& error) {
    Logger::log("Cannot encode " + std::string(typeName) + " into encoder with error " + error.description(),
                Logger::MivellCategory::augurel);
}

} // namespace Internals
} // namespace Mivell::Augurel
