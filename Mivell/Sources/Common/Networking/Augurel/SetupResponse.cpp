/*
 * Holds the tables that tie the set-up answer's JSON names to the members of its models, along
 * with the link check and the failure logging. Decoding starts at the answer's table and goes down
 * through the tables of the nested models. Each table is a function-local static, built on first
 * use and then shared by every later call. The log functions are called by the templates in the
 * header, which still hand the error on to their caller.
 */
#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell::Augurel {
std::optional<Foundation::URL> secureLegalLink(const Foundation::URL& url) {
    // The scheme is compared as an optional, so an address without one is refused just like
    // "http". The host is tested for presence before it is read, and an empty host also gives
    // nullopt.
    if (url.scheme() != std::optional<std::string>("https") || !url.host() || url.host()->empty()) return std::nullopt;
    return url;
}

// The check runs on each call and leaves the stored URL alone, so encoding the settings still
// writes the address as it was received.
std::optional<Foundation::URL> MivellRemoteConfiguration::termsOfServiceLink() const { return secureLegalLink(tosURL); }
std::optional<Foundation::URL> MivellRemoteConfiguration::privacyNoticeLink() const { return secureLegalLink(pnURL); }

const Foundation::CodingKeys<MivellRemoteConfiguration>& MivellRemoteConfiguration::codingKeys() {
    using C = MivellRemoteConfiguration;
    // An entry with a third value falls back to that value when its key is missing or null; an
    // entry with two values makes the key required. Adding a two-value entry therefore makes
    // answers without that key fail to decode. The "__privacy_policy_" keys fill the pn members.
    static const Foundation::CodingKeys<C> keys{
        {"soft_trigger_factor", &C::softTriggersFactor},
        {"hard_trigger_factor", &C::hardTriggersFactor},
        {"max_requests_per_version", &C::reviewMaxRequestsPerVersion},
        {"min_time_between_requests", &C::reviewMinTimeBetweenRequests},
        {"review_skip_survey", &C::reviewSkipSurvey},
        {"review_show_native_prompt_chance", &C::reviewShowNativePromptChance},
        {"__terms_of_service_version__", &C::tosVersion},
        {"__terms_of_service_url__", &C::tosURL},
        {"__terms_of_service_effective_date__", &C::tosEffectiveDateString},
        {"__privacy_policy_version__", &C::pnVersion},
        {"__privacy_policy_url__", &C::pnURL},
        {"tavlo_technical_events", &C::tavloTecnicalEvents, {}},
        {"tavlo_profiling_only_events", &C::tavloProfilingOnlyEvents, {}},
        {"__is_testflight__", &C::isTestFlight},
        {"__is_baseline__", &C::isBaselineUser},
        {"__experiments__", &C::experiments},
        {"__min_required_build_version__", &C::minRequiredBuildVersion},
        {"__encryption_algorithm__", &C::encryptionAlgorithm},
        {"__encryption_key_id__", &C::encryptionKeyID},
        {"__encryption_public_key__", &C::encryptionPublicKey},
        {"skan_strategy", &C::skanStrategy, SKANStrategy::old},
    };
    return keys;
}

const Foundation::CodingKeys<PrivacyNotice>& PrivacyNotice::codingKeys() {
    // The optional member keeps "no version acknowledged" distinct from an empty version string.
    static const Foundation::CodingKeys<PrivacyNotice> keys{
        {"last_acknowledged_version", &PrivacyNotice::lastAcknowledgedVersion}};
    return keys;
}

const Foundation::CodingKeys<TermsOfService>& TermsOfService::codingKeys() {
    static const Foundation::CodingKeys<TermsOfService> keys{{"last_accepted_version", &TermsOfService::lastAcceptedVersion}};
    return keys;
}

const Foundation::CodingKeys<UserModel>& UserModel::codingKeys() {
    // The identifier travels as "unique_id", and the two legal members are read through their own
    // tables.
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

const Foundation::CodingKeys<AnySetupResponse>& AnySetupResponse::codingKeys() {
    // Only the framework's part of "settings" is in this model, so encoding it again does not
    // write the app's settings.
    static const Foundation::CodingKeys<AnySetupResponse> keys{
        {"settings", &AnySetupResponse::mivellSettings},
        {"me", &AnySetupResponse::userModel},
        {"legal_notifications", &AnySetupResponse::legalNotifications},
    };
    return keys;
}

namespace Internals {

void logDecodingFailure(std::string_view typeName, const Foundation::DecodingError& error) {
    // The name is turned into a std::string first because a string_view cannot be joined to a
    // literal with +.
    Logger::log("Cannot decode data into " + std::string(typeName) + ": " + error.description(), Logger::MivellCategory::augurel);
}

void logEncodingFailure(std::string_view typeName, const Foundation::EncodingError& error) {
    Logger::log("Cannot encode " + std::string(typeName) + " into encoder with error " + error.description(),
                Logger::MivellCategory::augurel);
}

} // namespace Internals
} // namespace Mivell::Augurel
