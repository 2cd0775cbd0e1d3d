#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Components/AppSetup/AppSetupStatusUpdaters.hpp"
#include "Platform/Promises/Promise.hpp"

#include <functional>

namespace Mivell::AppSetup {

// The steps of other components that the set-up starts, each dispatching its
// component's action and giving the dispatch's promise. `live` binds them to
// the framework's actions for the app's remote-configuration type RC and
// resource-container type TRC (see AppSetupLiveSteps.hpp); a component that is
// not part of the framework build gets its disabled version there.
struct AppSetupSteps {
    using Step = std::function<Promises::Promise<void>(const MivellSideEffectContext&)>;

    Step trackAppSetupStarted;
    Step initializeRecipes;
    Step userNotificationBootstrap;
    Step remoteConfigurationBootstrap;
    Step remoteContentBootstrap;
    Step checkUserTrackingStatus;
    Step marketingBootstrap;
    Step forceUpdaterBootstrap;
    Step analyticsBootstrap;
    // The backend's set-up request alone, for returns to the foreground.
    Step tryAugurelSetup;
};

// The set-up, once per process: custom steps, the started event, the recipes,
// then every step; on success the completed event with the step metrics and
// the total time, and an observer that handles every later return to the
// foreground. A failure prints "Bootstrap failed with: " and the error.
struct BootstrapFromForeground final : MivellSideEffect<void> {
    explicit BootstrapFromForeground(AppSetupSteps steps) : steps(std::move(steps)) {}
    AppSetupSteps steps;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// While the set-up is ready: the backend's set-up request and the
// notification bootstrap again, together. Otherwise nothing.
struct HandleResumingFromForeground final : MivellSideEffect<void> {
    explicit HandleResumingFromForeground(AppSetupSteps steps) : steps(std::move(steps)) {}
    AppSetupSteps steps;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Fills the custom-step table from the configuration, every step loading. Two
// steps with one identifier stop the program.
struct SetupCustomSteps final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Runs every configured custom step at once and records each one's outcome;
// fails with the first failure.
struct TriggerCustomSteps final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The time to the nearest millisecond, in seconds.
double roundedToMilliseconds(double seconds);

} // namespace Mivell::AppSetup
