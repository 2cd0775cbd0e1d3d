#pragma once

#include "App/State/AppState.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <functional>
#include <optional>
#include <string>

// After loading: the legal-update screen or the consent banner when due; and
// the sending of the user's acceptance of updated legal texts.
namespace LegalLogic {

inline constexpr const char* errorDomain = "LegalLogic";
enum ErrorCode { notSetUp = 1, documentsNotLoaded = 2 };

// The context the legal-update screen opens with.
struct LegalUpdateLS {
    std::string pnVersion;
    std::string tosVersion;
    Foundation::URL pnUrl;
    Foundation::URL tosUrl;
    bool isPnUpdate = false;
    bool isTosUpdate = false;
    friend bool operator==(const LegalUpdateLS&, const LegalUpdateLS&) = default;
};

// What the framework's legal slice says for a state.
struct LegalFacts {
    struct Document {
        std::string remoteVersion;
        Foundation::URL remoteURL;
    };
    bool privacyNoticeUpdateDue = false;
    bool termsOfServiceUpdateDue = false;
    bool needsTrackingConsent = false;
    // Asked only when consent is needed.
    std::function<bool()> shouldShowPrivacyPolicyUpdate;
    // None before the backend delivered them.
    std::optional<Document> privacyNotice;
    std::optional<Document> termsOfService;
};

// What the legal actions need besides the store.
struct Dependencies {
    std::function<LegalFacts(const AppState&)> facts;
    // The framework's sends of the acceptance of each document.
    std::function<Vornic::DispatchablePtr()> sendPrivacyNoticeUpdate;
    std::function<Vornic::DispatchablePtr()> sendTermsOfServiceUpdate;
    // The analytics actions of a failed sending, after and during the onboarding.
    std::function<Vornic::DispatchablePtr(Foundation::Error)> trackLegalUpdateErrorPopup;
    std::function<Vornic::DispatchablePtr(Foundation::Error)> trackOnboardingTosError;
    // Writes a line to the console.
    std::function<void(const std::string&)> console;

    // The console is standard error; the rest is the app's to set.
    static Dependencies live();
};

struct DependenciesProvider {
    virtual ~DependenciesProvider() = default;
    virtual const Dependencies& legalDependencies() const = 0;
};

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context);

// --- Side effects -----------------------------------------------------------

// Sends the acceptance, closes the legal-update screen, then shows the consent
// banner when consent is missing. After a failed sending the screen stays.
struct SendLegalUpdateAndShowNextLegalScreenIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Sends the due privacy-notice and terms updates together; on success asks for
// the tracking permission, on failure shows the error alert and tracks it.
struct SendLegalUpdate final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The legal-update screen when an update is due or forced, else the banner.
struct ShowLegalUpdateOrPrivacyBannerIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The consent banner when consent is missing.
struct ShowPrivacyBannerIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The legal-update screen for the held documents.
struct ShowLegalUpdate final : Vornic::ReturningSideEffect<void> {
    explicit ShowLegalUpdate(bool isForcedPnUpdate) : isForcedPnUpdate(isForcedPnUpdate) {}
    bool isForcedPnUpdate;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// --- State updaters ---------------------------------------------------------

struct SetConsentLoading final : Vornic::StateUpdater<AppState> {
    explicit SetConsentLoading(bool isLoading) : isLoading(isLoading) {}
    bool isLoading;
    void updateState(AppState& state) const override { state.consentState.isConsentLoading = isLoading; }
};

} // namespace LegalLogic
