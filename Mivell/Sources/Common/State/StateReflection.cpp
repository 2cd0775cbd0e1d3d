// The fields the framework's state types list for readers of the state (the
// staff menu's state browser), in declaration order.

#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Common/State/ValueReflection.hpp"

#include <array>
#include <string_view>

namespace Mivell {

namespace {

// Turns an enum value into "Type.case" by using its number as an index into `names`, so the names
// must stand in the order of the enum's numbering. A number past the end is printed instead of
// read out of bounds: with four names, 2 gives the third name, while 7 gives "Type(7)". A negative
// value becomes a huge index in the cast and takes the same way out.
template <class E, std::size_t N>
std::string caseName(const char* type, E value, const std::array<std::string_view, N>& names) {
    const auto index = static_cast<std::size_t>(value);
    if (index < N) return std::string(type) + "." + std::string(names[index]);
    return std::string(type) + "(" + std::to_string(index) + ")";
}

// The kind's name comes first and the error's description follows in parentheses only when the
// status carries one: kind "x" with error "y" ends in "Status.x(y)", without an error in
// "Status.x".
std::string describe(const Models::AppSetup::Status& status) {
    std::string text = "Mivell.Models.AppSetup.Status." + std::string(Models::AppSetup::toString(status.kind()));
    if (status.error()) {
        text += '(';
        text += status.error()->errorDescription();
        text += ')';
    }
    return text;
}

// The list is positional: 0 reads as notDetermined and 3 as authorized. A 4 would print as
// "Hestora.IDFAAuthorizationStatus(4)".
std::string describe(Hestora::IDFAAuthorizationStatus status) {
    return caseName("Hestora.IDFAAuthorizationStatus", status,
                    std::array<std::string_view, 4>{"notDetermined", "restricted", "denied", "authorized"});
}

// The overload is picked by the field's static type, so a field of another enum type needs its own
// `describe` or a direct call of caseName.
std::string describe(Models::AppSetup::StepCompletionSpeed speed) {
    return caseName("Mivell.Models.AppSetup.StepCompletionSpeed", speed,
                    std::array<std::string_view, 3>{"slow", "medium", "fast"});
}

// A late-initialised shared provider: its type's name while set.
template <class T>
ReflectedValue providerSlot(const Mornel::LateInit<std::shared_ptr<T>>& slot, const char* typeName) {
    // The value starts without elements, and that is how an unset slot shows.
    ReflectedValue value = ReflectedValue::of(ReflectedValue::Kind::lateInit);
    // The slot is unwrapped only after isPresent, and a slot that was set to a null pointer shows
    // "nil", which keeps it apart from one never set. The provider itself is not read; `typeName`
    // is the caller's text and must be kept in step with T by hand.
    if (slot.isPresent()) value.elements.push_back(ReflectedValue::scalar(slot.wrappedValue() ? typeName : "nil"));
    return value;
}

} // namespace

// As in the other lists here, labels are plain strings written beside the members. The compiler
// does not tie them together, so renaming, adding or moving a member means editing this list too.
void ReviewState::Configuration::reflectFields(ReflectedFields& fields) const {
    fields.add("softTriggersFactor", softTriggersFactor);
    fields.add("hardTriggersFactor", hardTriggersFactor);
    fields.add("reviewMaxRequestsPerVersion", reviewMaxRequestsPerVersion);
    fields.add("reviewMinTimeBetweenRequests", reviewMinTimeBetweenRequests);
    fields.add("shouldSkipSurvey", shouldSkipSurvey);
    fields.add("showNativePromptChance", showNativePromptChance);
}

void ReviewState::reflectFields(ReflectedFields& fields) const {
    fields.add("lastReviewedVersion", lastReviewedVersion);
    fields.add("lastAppVersion", lastAppVersion);
    fields.add("userPreference", userPreference);
    fields.add("lastRequestDate", lastRequestDate);
    fields.add("softTriggerCount", softTriggerCount);
    fields.add("hardTriggerCount", hardTriggerCount);
    fields.add("shouldBypassTriggerCount", shouldBypassTriggerCount);
    fields.add("requestsCountInCurrentVersion", requestsCountInCurrentVersion);
    // The label keeps the storage member's leading underscore, as do the other underscored fields
    // in these lists.
    fields.add("_configuration", _configuration);
}

void AnalyticsState::AppSetupMetrics::TimePoint::reflectFields(ReflectedFields& fields) const {
    // The status goes in as finished text made by `describe`, error included, while the timestamp
    // is added as a value.
    fields.addDescription("status", describe(status));
    fields.add("timestamp", timestamp);
}

void AnalyticsState::AppSetupMetrics::reflectFields(ReflectedFields& fields) const {
    fields.add("remoteConfiguration", remoteConfiguration);
    fields.add("remoteContent", remoteContent);
    fields.add("forceUpdater", forceUpdater);
    fields.add("customSteps", customSteps);
}

void AnalyticsState::reflectFields(ReflectedFields& fields) const {
    fields.addDescription("userTrackingStatus", describe(userTrackingStatus));
    fields.add("appSetupMetrics", appSetupMetrics);
}

// AppSetupMetrics uses the same three labels but adds its members as values. Here each status is
// flattened to one line of text, so a step's error is read directly beside its label.
void AppSetupState::Statuses::reflectFields(ReflectedFields& fields) const {
    fields.addDescription("remoteConfiguration", describe(remoteConfiguration));
    fields.addDescription("remoteContent", describe(remoteContent));
    fields.addDescription("forceUpdater", describe(forceUpdater));
}

void AppSetupState::reflectFields(ReflectedFields& fields) const {
    fields.add("mivellStatuses", mivellStatuses);
    // The steps are copied into a vector in the container's own iteration order, so the list
    // handed over is independent of the state's container.
    fields.add("customSteps", std::vector<Models::AppSetup::CustomStep>(customSteps.begin(), customSteps.end()));
}

void Models::AppSetup::CustomStep::reflectFields(ReflectedFields& fields) const {
    fields.add("identifier", identifier);
    fields.addDescription("stepSpeed", describe(stepSpeed));
    // Carries the step's error text in parentheses when there is one, just as the framework's own
    // statuses do.
    fields.addDescription("loadingStatus", describe(loadingStatus));
}

void AugurelRequestsState::reflectFields(ReflectedFields& fields) const {
    fields.add("additionalHeaders", additionalHeaders);
}

void Models::Authentication::User::reflectFields(ReflectedFields& fields) const {
    // Adds the wrapped raw value under the outer label, so no extra level for the ID's wrapper
    // type appears.
    fields.add("backendID", backendID.rawValue);
    fields.add("isQuillferner", isQuillferner);
    fields.add("isTestflight", isTestflight);
}

void Models::Authentication::Encryption::reflectFields(ReflectedFields& fields) const {
    fields.add("algorithm", algorithm);
    fields.add("keyID", keyID);
    fields.add("publicKey", publicKey);
}

void AuthenticationState::reflectFields(ReflectedFields& fields) const {
    fields.add("_user", _user);
    // The wrapper is opened here and its content added, yet the label stays that of the storage
    // member; `_user` is passed whole.
    fields.add("_encryption", _encryption.wrappedValue);
}

void ExperimentsState::Experiment::reflectFields(ReflectedFields& fields) const {
    fields.add("name", name);
    fields.add("segment", segment);
}

void ExperimentsState::reflectFields(ReflectedFields& fields) const {
    fields.add("_experiments", _experiments);
    fields.add("_isBaselineUser", _isBaselineUser);
}

void ForceUpdaterState::reflectFields(ReflectedFields& fields) const {
    // The version is rendered to text at once, so readers get its description and not its parts.
    fields.addDescription("minRequiredBuildVersion", minRequiredBuildVersion.description());
}

void MarketingState::reflectFields(ReflectedFields& fields) const {
    fields.add("adNetworkFineValue", adNetworkFineValue);
    fields.add("adNetworkCoarseValue", adNetworkCoarseValue);
    fields.add("_skanStrategy", _skanStrategy);
    fields.add("hasReceivedASAAttributionToken", hasReceivedASAAttributionToken);
}

void SecretMenuState::MercantaEndpoint::reflectFields(ReflectedFields& fields) const {
    fields.add("developmentTag", developmentTag);
}

void SecretMenuState::reflectFields(ReflectedFields& fields) const {
    fields.add("isShowingSecretMenu", isShowingSecretMenu);
    fields.add("isFABPinned", isFABPinned);
    fields.add("isAnalyticsLoggerEnabled", isAnalyticsLoggerEnabled);
    fields.add("augurelBackendEndpoint", augurelBackendEndpoint);
    fields.add("customBackendURL", customBackendURL);
    fields.add("mercantaEndpoint", mercantaEndpoint);
    fields.add("experimentsChanged", experimentsChanged);
}

void UserNotificationState::reflectFields(ReflectedFields& fields) const {
    fields.add("authorizationStatus", authorizationStatus);
    fields.add("authorizationOptions", authorizationOptions);
}

void Models::Legal::TermsOfService::reflectFields(ReflectedFields& fields) const {
    fields.add("remoteURL", remoteURL);
    fields.add("remoteVersion", remoteVersion);
    fields.add("remoteEffectiveDate", remoteEffectiveDate);
    fields.add("lastAcceptedVersion", lastAcceptedVersion);
    fields.add("shouldNotifyNewVersion", shouldNotifyNewVersion);
    fields.add("lastSkippedVersion", lastSkippedVersion);
}

void Models::Legal::PrivacyNotice::reflectFields(ReflectedFields& fields) const {
    fields.add("remoteURL", remoteURL);
    fields.add("remoteVersion", remoteVersion);
    fields.add("lastAcknowledgedVersion", lastAcknowledgedVersion);
    fields.add("shouldNotifyNewVersion", shouldNotifyNewVersion);
}

// The two documents are late-initialised: listed under their storage names,
// as every late-initialised field is.
void LegalState::reflectFields(ReflectedFields& fields) const {
    fields.add("_termsOfService", termsOfService);
    fields.add("_privacyNotice", privacyNotice);
    fields.add("trackingConsent", trackingConsent);
}

void TrackingConsentState::TrackerInfo::reflectFields(ReflectedFields& fields) const {
    fields.add("id", id);
    fields.add("title", title);
    fields.add("category", category);
    fields.add("description", description);
    fields.add("retention", retention);
}

void TrackingConsentState::Tracker::reflectFields(ReflectedFields& fields) const {
    fields.add("info", info);
    // A callback has no content to list, so the text tells only whether one is set.
    fields.addDescription("behaviour", behaviour.callback ? "(Function)" : "nil");
    // The names follow the enum's numbering: 0 is undefined, 1 denied and 2 accepted. A case
    // inserted between them would shift the later names unless this array changes with it.
    fields.addDescription("consent", caseName("Mivell.TrackingConsentState.TrackerConsent", consent,
                                              std::array<std::string_view, 3>{"undefined", "denied", "accepted"}));
}

void TrackingConsentState::reflectFields(ReflectedFields& fields) const {
    fields.add("trackers", trackers);
    fields.add("hasShownPPAckInCurrentSession", hasShownPPAckInCurrentSession);
}

void RecipeProviders::reflectFields(ReflectedFields& fields) const {
    // providerSlot has already built the complete value, so it is added through addReflected and
    // not as a field still to be reflected.
    fields.addReflected("_imageRecipeProvider", providerSlot(_imageRecipeProvider, "Mivell.ImageRecipeProvider"));
    fields.addReflected("_localPathRecipeProvider",
                        providerSlot(_localPathRecipeProvider, "Mivell.LocalPathRecipeProvider"));
}

void Models::RemoteContents::ID::reflectFields(ReflectedFields& fields) const { fields.add("rawValue", rawValue); }

void Models::RemoteContents::Metadata::reflectFields(ReflectedFields& fields) const {
    fields.add("deploymentId", deploymentId);
    fields.add("jsonURL", jsonURL);
    fields.add("timestamp", timestamp);
    fields.add("language", language);
}

// The cached data is summarised, not listed: readers see the size of each entry, the error as text
// and the metadata.
void MultipleCacheResult::reflectFields(ReflectedFields& fields) const {
    std::map<std::string, std::string> sizes;
    // Only the byte count is kept, so an entry with a count of 2048 shows as "2048 bytes" and
    // large data is not copied. The std::map sorts by key, which gives the rows a fixed order
    // whatever order `result` is walked in.
    for (const auto& [key, data] : result) sizes.emplace(key, std::to_string(data.count()) + " bytes");
    fields.add("result", sizes);
    std::optional<std::string> error;
    // The error's kind is printed as its number, so kind 2 gives "Ostrel.CacheError(2)". With no
    // error the optional stays empty and is still added, which keeps the field in the list.
    if (cacheError) error = "Ostrel.CacheError(" + std::to_string(static_cast<int>(cacheError->kind)) + ")";
    fields.add("cacheError", error);
    fields.add("metadata", metadata);
}

} // namespace Mivell
