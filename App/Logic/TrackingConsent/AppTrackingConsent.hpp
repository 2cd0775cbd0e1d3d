#pragma once

#include "App/Backend/Settings.hpp"
#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentConfig.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavlo {
class TavloManager;
}

// What the app shows at load about the legal documents and the consent: the
// legal-update screen (for the notice, the terms or both), the consent banner,
// or nothing. A consent still to be asked while the privacy-policy update has
// not been acknowledged in this process forces the notice's update screen.
struct LegalStep {
    enum class Kind { legalUpdate, privacyBanner, nothing };
    Kind kind = Kind::nothing;
    bool isPnUpdate = false;
    bool isTosUpdate = false;
    friend bool operator==(const LegalStep&, const LegalStep&) = default;
};
LegalStep legalStepAtLoad(const Mivell::AnyStateWithTrackingConsent& state);

// The app state's answers to the framework's consent feature: the consent
// screens in the app's colours, fonts and banner image, and the remote switch.
// Both are built from the remote settings held in the state at every call.
class AppTrackingConsent final : public Mivell::AnyStateWithTrackingConsent {
public:
    explicit AppTrackingConsent(std::shared_ptr<const AppState> state) : state_(std::move(state)) {}

    const Mivell::AnyMivellState& anyMivell() const override { return state_->mivell; }
    Mivell::TrackingConsentStyle trackingConsentStyle() const override;
    // The feature follows the remote switch; the other four are the app's own.
    Mivell::TrackingConsentConfig trackingConsentConfig() const override;

    // The style for these remote settings. Without a record (before the first
    // set-up answer) the close button is opaque.
    static Mivell::TrackingConsentStyle style(const std::optional<Backend::Settings>& settings);
    // Without a record the feature is off: nothing asks for consent before
    // the backend said whether to.
    static Mivell::TrackingConsentConfig config(const std::optional<Backend::Settings>& settings);

    // The two trackers the app registers at launch: its own event tracking
    // (the client's profiling consent) and the outside kit's analytics (its
    // data collection switch).
    static std::vector<Mivell::Legal::TrackingConsent::TrackerToRegister> trackersToRegister(
        const std::string& appName, std::shared_ptr<Tavlo::TavloManager> tavlo);

private:
    std::shared_ptr<const AppState> state_;
};
