#pragma once

#include "App/State/AppState.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Onboarding {

// The welcome screen's model: the current terms, when the legal slice holds
// them, and whether the acceptance is being sent.
struct OnboardingVM {
    std::optional<Foundation::URL> tosUrl;
    std::optional<std::string> tosVersion;
    bool isLoading = false;

    explicit OnboardingVM(const AppState& state);
    OnboardingVM(std::optional<Foundation::URL> url, std::optional<std::string> version, bool loading)
        : tosUrl(std::move(url)), tosVersion(std::move(version)), isLoading(loading) {}
    // The terms link is shown only for an https address.
    bool showsTermsLink() const;
    friend bool operator==(const OnboardingVM&, const OnboardingVM&) = default;
};

} // namespace Onboarding
