/*
 * Runs the start-up steps one after another and ends by choosing the first screen. The awaited
 * preparation steps return their error at once, so a failure there means that no navigation takes
 * place; only the tracker registration may fail without ending the run. The state is read twice,
 * before the preparation for the remote settings and after it for the onboarding flag.
 */
#include "App/Logic/Shell/LoadingLogic.hpp"

#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/Downloads/DownloadLogic.hpp"
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Shell/LifecycleLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/TrackingConsent/AppTrackingConsent.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <algorithm>

namespace LoadingLogic {

using LogicSupport::waitFor;

tl::expected<void, Foundation::Error> LoadApp::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = LogicSupport::appState(context);
    // This may refer into the snapshot held by state, so it must not be read once state is
    // replaced further down.
    const auto& settings = state->mivell.remoteConfiguration().remoteConfiguration;
    // Without remote settings the effect ends with success before any later step, and no screen is
    // chosen.
    if (!settings) return {};
    if (settings->isTrackingConsentEnabled) {
        std::shared_ptr<Mivell::MivellManagerImpl> manager;
        if (auto provider = std::dynamic_pointer_cast<Mivell::MivellManagerProvider>(context.anyDependencies()))
            manager = std::dynamic_pointer_cast<Mivell::MivellManagerImpl>(provider->mivellManager());
        // Without a started framework there is no event tracking to ask about.
        if (manager && manager->tavlo()) {
            using Register = Mivell::Legal::TrackingConsent::RegisterTrackers;
            // A failed registration leaves the trackers as they were; loading goes on.
            (void)waitFor(context.dispatch(
                Register(AppTrackingConsent::trackersToRegister(manager->appName(), manager->tavlo()),
                         Register::StrategyWhenAddingNewTrackers::askInsteadOfFallbackingToDeny)));
        }
    }
    if (auto r = waitFor(context.dispatch(ClassGeneratorLogic::Initialize())); !r) return r;
    if (auto r = waitFor(context.dispatch(DownloadLogic::RefreshLocalFilesState())); !r) return r;
    if (auto r = waitFor(context.dispatch(ClassLogic::GenerateDailyClassIfNeeded())); !r) return r;
    const bool clock24 = Components::is24HourFormat(LifecycleLogic::currentLocale(context));
    if (auto r = waitFor(context.dispatch(LifecycleLogic::SetIs24HourFormat(clock24))); !r) return r;

    // A fresh snapshot is taken because the awaited actions above may have changed the state since
    // the first one.
    state = LogicSupport::appState(context);
    if (state->userData.onboarding.passed) {
        const auto onScreen = currentRoutableIdentifiers(context);
        const std::string tabbar = routeId(Screen::mainTabbar);
        // Navigating only when the tab bar is absent leaves the present routes alone if loading
        // runs again.
        if (std::find(onScreen.begin(), onScreen.end(), tabbar) == onScreen.end()) {
            if (auto r = waitFor(context.dispatch(Sardel::Navigate({tabbar}, false))); !r) return r;
        }
        // This comes after the tab bar has been awaited, so the check runs with the main screen
        // already requested.
        if (auto r = waitFor(context.dispatch(LegalLogic::ShowLegalUpdateOrPrivacyBannerIfNeeded())); !r) return r;
        // Not awaited: the effect reports success without regard to how the download turns out.
        context.dispatch(DownloadLogic::DownloadAmbientSoundsIfNeeded());
        return {};
    }
    return waitFor(context.dispatch(OnboardingLogic::GoToOnboarding()));
}

} // namespace LoadingLogic
