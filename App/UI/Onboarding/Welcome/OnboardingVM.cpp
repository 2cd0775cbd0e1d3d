/*
 * Reads the terms' address and version from the state, leaving both empty when no terms are
 * present.
 */
#include "App/UI/Onboarding/Welcome/OnboardingVM.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"

#include <algorithm>

namespace Onboarding {

OnboardingVM::OnboardingVM(const AppState& state) : isLoading(state.consentState.isConsentLoading) {
    const auto& terms = state.mivell.legal().termsOfService;
    if (terms.isPresent()) {
        tosUrl = terms->remoteURL;
        tosVersion = terms->remoteVersion;
    }
}

// A missing address or scheme hides the link. Schemes ignore case, so "HTTPS" is lowered and
// accepted, while "http" is not.
bool OnboardingVM::showsTermsLink() const {
    if (!tosUrl) return false;
    auto scheme = tosUrl->scheme();
    if (!scheme) return false;
    std::string lower = *scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower == "https";
}

} // namespace Onboarding
