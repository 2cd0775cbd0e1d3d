#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupState.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Quivet/Sources/Models/DebugEvent.hpp"

#include <memory>

namespace Mivell {

namespace MivellDebugEvents {
// The framework's set-up events: "app_setup" / "completed", "errored", "started".
struct AppSetup {
    std::string category = "app_setup";
    Quivet::SimpleCategory completed{"completed"};
    Quivet::SimpleCategory errored{"errored"};
    Quivet::SimpleCategory started{"started"};
};
} // namespace MivellDebugEvents

// Where a failed set-up is reported: given by the framework manager.
class AppSetupFailureReporting {
public:
    virtual ~AppSetupFailureReporting() = default;
    virtual DebugEventsManager debugEventsManager() const = 0;
    // The monitoring client scoped to the framework's root category.
    virtual Quivet::Quivet mivellMonitoring() const = 0;
};

namespace AppSetup {
// Starts the time line of every step with its status now.
struct TrackAppSetupStarted final : MivellStateUpdater {
    std::function<Foundation::Date()> now = [] { return Foundation::Date::now(); };
    void updateState(InternalMivellState& state) const override;
};
} // namespace AppSetup

namespace Analytics::TrackingTasks::AppSetup {

// Equal built-in statuses and equal custom steps.
bool sameSetUpSteps(const AppSetupState& a, const AppSetupState& b);

// Adds a time point to each step whose status changed between `prev` and `next`.
struct UpdateAppSetupMetrics final : MivellStateUpdater {
    UpdateAppSetupMetrics(AppSetupState prev, AppSetupState next) : prev(std::move(prev)), next(std::move(next)) {}
    AppSetupState prev;
    AppSetupState next;
    std::function<Foundation::Date()> now = [] { return Foundation::Date::now(); };
    void updateState(InternalMivellState& state) const override;
    // Unless the two slices have equal statuses and custom steps.
    static std::shared_ptr<UpdateAppSetupMetrics> make(const AppSetupState& oldState, const AppSetupState& newState);
};

// Reports a failed set-up to the tracking client and the monitoring service.
struct TrackAppSetupErrored final : MivellSideEffect<void> {
    explicit TrackAppSetupErrored(AppSetupState appSetupState) : appSetupState(std::move(appSetupState)) {}
    AppSetupState appSetupState;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
    // Reports through the given services; the side effect takes them from the framework manager.
    void report(const DebugEventsManager& debugEvents, const Quivet::Quivet& monitoring) const;
    // Only when the set-up was not failed before and is now.
    static std::shared_ptr<TrackAppSetupErrored> make(const AppSetupState& oldState, const AppSetupState& newState);
};

} // namespace Analytics::TrackingTasks::AppSetup

} // namespace Mivell
