/*
 * Builds the navigation instructions that present the consent banner and the privacy settings.
 * Each instruction keeps a weak store and its own adoption, and creates its controller only when a
 * request arrives with its context. At that moment the store must still exist and the context must
 * have the expected type, otherwise a fatal log is raised. The settings route also reads the state
 * then, so its trackers are those of the request and not those of the time the routes were made.
 */
#include "Mivell/Sources/Components/Legal/Consent/TrackingConsentRoutes.hpp"

#include "Mivell/Sources/Components/Legal/Consent/Banner/TrackingConsentBannerVC.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Settings/TrackingConsentSettingsVC.hpp"
#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell::TrackingConsentScreenRoutes {

namespace {
// Turns the weak store into an owning pointer, which keeps the store alive while the controller is
// built. The callers use the result without a null check.
std::shared_ptr<Vornic::AnyStore> alive(const std::weak_ptr<Vornic::AnyStore>& store) {
    auto strong = store.lock();
    if (!strong) Logger::fatal("The store of the consent screens is gone", Logger::MivellCategory::legal);
    return strong;
}
} // namespace

Sardel::NavigationInstruction bannerRoute(const std::shared_ptr<Vornic::AnyStore>& store, TrackingConsentAdoption adoption) {
    // A strong capture would keep the store alive for as long as the instruction is held.
    std::weak_ptr<Vornic::AnyStore> weak = store;
    return Sardel::NavigationInstruction::present(
        [weak, adoption](const std::any& context) -> std::shared_ptr<UIKit::UIViewController> {
            // The pointer form of any_cast gives null instead of throwing, both for an empty
            // context and for another type. The type must match exactly: a lambda put into the
            // context without conversion is refused.
            const auto* callback = std::any_cast<TrackingConsentCallback>(&context);
            if (!callback) Logger::fatal("Context should be a TrackingConsentCallback", Logger::MivellCategory::legal);
            auto controller = std::make_shared<TrackingConsentBannerVC>(
                alive(weak), adoption, TrackingConsentBannerLocalState{*callback}, false);
            // The style has to be set before the controller is presented; a plain full-screen
            // style would take the view beneath out of the hierarchy.
            controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
            controller->setConnected(true);
            return controller;
        });
}

Sardel::NavigationInstruction settingsRoute(const std::shared_ptr<Vornic::AnyStore>& store,
                                            TrackingConsentAdoption adoption) {
    std::weak_ptr<Vornic::AnyStore> weak = store;
    return Sardel::NavigationInstruction::present(
        [weak, adoption](const std::any& context) -> std::shared_ptr<UIKit::UIViewController> {
            TrackingConsentCallback callback;
            // An empty context is accepted here and leaves the callback empty; only a context of
            // another type is fatal.
            if (context.has_value()) {
                const auto* given = std::any_cast<TrackingConsentCallback>(&context);
                if (!given)
                    Logger::fatal("Context should be an optional TrackingConsentCallback",
                                  Logger::MivellCategory::legal);
                callback = *given;
            }
            auto strong = alive(weak);
            TrackingConsentState::Trackers trackers;
            // The trackers stay empty when the store has no state yet or the adoption gives null.
            // The assignment copies them out of the const state, so the screen's edits cannot
            // reach the store through them.
            if (auto state = strong->hasState() ? adoption(strong->getAnyState()) : nullptr)
                trackers = state->anyMivell().legal().trackingConsent.trackers;
            auto controller = std::make_shared<TrackingConsentSettingsVC>(
                strong, adoption, TrackingConsentSettingsLocalState{std::move(callback), std::move(trackers), false, false},
                false);
            controller->setConnected(true);
            return controller;
        });
}

std::vector<std::pair<Sardel::NavigationRequest, Sardel::NavigationInstruction>> routes(
    const std::shared_ptr<Vornic::AnyStore>& store, const TrackingConsentAdoption& adoption) {
    return {{Sardel::NavigationRequest::show(std::string(toString(TrackingConsentScreen::banner))),
             bannerRoute(store, adoption)},
            {Sardel::NavigationRequest::show(std::string(toString(TrackingConsentScreen::settings))),
             settingsRoute(store, adoption)}};
}

} // namespace Mivell::TrackingConsentScreenRoutes
