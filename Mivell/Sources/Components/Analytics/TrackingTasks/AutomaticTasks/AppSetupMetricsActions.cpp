/*
 * Records when each set-up step changed status and reports a set-up that failed. The started
 * action opens a time line per step in the analytics state, and the update action extends those
 * time lines from a pair of earlier and later set-up states. The two `make` functions compare such
 * a pair and return null when there is nothing to do, so callers must check the result. A failure
 * report is built once from the captured state and goes first to the tracking client, then to the
 * monitoring service if it can take events.
 */
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"

#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"

namespace Mivell {

namespace {

using TimePoint = AnalyticsState::AppSetupMetrics::TimePoint;
using Models::AppSetup::Status;

enum class BuiltInStep { remoteConfiguration, remoteContent, forceUpdater };
// The loops below walk this array. A new built-in step needs an entry here and a case in both
// switches: without the entry it gets no time points, and without a case the lookup is fatal.
constexpr BuiltInStep builtInSteps[] = {BuiltInStep::remoteConfiguration, BuiltInStep::remoteContent,
                                        BuiltInStep::forceUpdater};

const Status& statusOf(const AppSetupState& state, BuiltInStep step) {
    switch (step) {
    case BuiltInStep::remoteConfiguration: return state.mivellStatuses.remoteConfiguration;
    case BuiltInStep::remoteContent: return state.mivellStatuses.remoteContent;
    case BuiltInStep::forceUpdater: return state.mivellStatuses.forceUpdater;
    }
    Logger::fatal("A set-up step without a metrics list", Logger::MivellCategory::analytics);
}

std::vector<TimePoint>& listOf(AnalyticsState::AppSetupMetrics& metrics, BuiltInStep step) {
    switch (step) {
    case BuiltInStep::remoteConfiguration: return metrics.remoteConfiguration;
    case BuiltInStep::remoteContent: return metrics.remoteContent;
    case BuiltInStep::forceUpdater: return metrics.forceUpdater;
    }
    Logger::fatal("A set-up step without a metrics list", Logger::MivellCategory::analytics);
}

// An unknown identifier gives no status rather than a default one, so a step that appears or
// disappears between two states compares as changed.
std::optional<Status> customStatus(const AppSetupState& state, const std::string& identifier) {
    if (const auto* step = state.customSteps.find(identifier)) return step->loadingStatus;
    return std::nullopt;
}

struct FailureKind {
    std::string errorKind;
    std::string stepType;
};

// The two texts differ only for custom steps: a step "login" gives the kind "custom_step" and the
// step type "custom_step:login". The last branch takes whichever alternative the first three do
// not.
FailureKind failureKind(const Models::AppSetup::Error& error) {
    using E = Models::AppSetup::Error;
    return std::visit(
        [](const auto& value) -> FailureKind {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, E::RemoteConfiguration>) return {"remote_configuration", "remote_configuration"};
            else if constexpr (std::is_same_v<T, E::RemoteContent>) return {"remote_content", "remote_content"};
            else if constexpr (std::is_same_v<T, E::CustomStepError>) return {"custom_step", "custom_step:" + value.identifier};
            else return {"force_updater", "force_updater"};
        },
        error.value());
}

} // namespace

void AppSetup::TrackAppSetupStarted::updateState(InternalMivellState& state) const {
    // Read once, so that the steps share the same starting time.
    const Foundation::Date time = now();
    const AppSetupState& setUp = state.appSetup();
    auto& metrics = state.analytics().appSetupMetrics;
    for (auto step : builtInSteps) listOf(metrics, step).push_back(TimePoint{statusOf(setUp, step), time});
    // The list made here, with its single point, is what UpdateAppSetupMetrics later looks up by
    // identifier.
    for (const auto& custom : setUp.customSteps) metrics.customSteps[custom.identifier] = {TimePoint{custom.loadingStatus, time}};
}

namespace Analytics::TrackingTasks::AppSetup {

bool sameSetUpSteps(const AppSetupState& a, const AppSetupState& b) {
    return a.mivellStatuses == b.mivellStatuses && a.customSteps == b.customSteps;
}

void UpdateAppSetupMetrics::updateState(InternalMivellState& state) const {
    const Foundation::Date time = now();
    const AppSetupState& setUp = state.appSetup();
    auto& metrics = state.analytics().appSetupMetrics;
    // `prev` and `next` decide whether a point is added; the status written is the one in the
    // state when this updater runs.
    for (auto step : builtInSteps)
        if (!(statusOf(prev, step) == statusOf(next, step)))
            listOf(metrics, step).push_back(TimePoint{statusOf(setUp, step), time});
    // Walks the custom steps in the current state, so a step that is no longer there gets no
    // further point.
    for (const auto& custom : setUp.customSteps) {
        const auto before = customStatus(prev, custom.identifier);
        const auto after = customStatus(next, custom.identifier);
        if (before == after) continue;
        // Looked up with `find` rather than `operator[]`, which would create a list: a step
        // without a time line from the start is skipped.
        auto list = metrics.customSteps.find(custom.identifier);
        if (list != metrics.customSteps.end()) list->second.push_back(TimePoint{custom.loadingStatus, time});
    }
}

std::shared_ptr<UpdateAppSetupMetrics> UpdateAppSetupMetrics::make(const AppSetupState& oldState, const AppSetupState& newState) {
    if (sameSetUpSteps(oldState, newState)) return nullptr;
    return std::make_shared<UpdateAppSetupMetrics>(oldState, newState);
}

std::shared_ptr<TrackAppSetupErrored> TrackAppSetupErrored::make(const AppSetupState& oldState, const AppSetupState& newState) {
    // Fires on the transition alone: loading to failed gives an action, while failed to failed and
    // failed to loading give null.
    if (oldState.overallStatus().isFailed() || !newState.overallStatus().isFailed()) return nullptr;
    return std::make_shared<TrackAppSetupErrored>(newState);
}

void TrackAppSetupErrored::report(const DebugEventsManager& debugEvents, const Quivet::Quivet& monitoring) const {
    // Both services receive this text as the function name, although the calls are made from
    // `report`.
    static constexpr const char* function = "sideEffect(_:)";
    const Status overall = appSetupState.overallStatus();
    // The error is dereferenced below, so a state that is not failed, or has no error, must stop
    // here. States that come through `make` have passed the first half of this test.
    if (!overall.isFailed() || !overall.error())
        Logger::fatal("This tracking sideEffect must be used only when the AppSetup fails!", Logger::MivellCategory::analytics);
    const auto& error = *overall.error();
    const FailureKind kind = failureKind(error);
    const Foundation::Error platformError = error.asError();
    const std::string description = platformError.localizedDescription();
    const auto& statuses = appSetupState.mivellStatuses;
    // Holds the kind of each built-in status as text, without its error. Both reports use this
    // same object, so their statuses agree.
    const Mornel::JSONValue statusesObject = Mornel::JSONValue::object({
        {"remote_configuration", Mornel::JSONValue(std::string(toString(statuses.remoteConfiguration.kind())))},
        {"remote_content", Mornel::JSONValue(std::string(toString(statuses.remoteContent.kind())))},
        {"force_updater", Mornel::JSONValue(std::string(toString(statuses.forceUpdater.kind())))},
    });
    // The step type, with a custom step's identifier, is passed here; the monitoring event below
    // carries the error kind without it.
    debugEvents.trackNSError(platformError, DebugEventsManager::Severity::error, "app_setup_errored", "Mivell - App Setup",
                             kind.stepType,
                             {{"error_kind", kind.errorKind},
                              {"error_type", "Error"},
                              {"description", description},
                              {"statuses", Tavlo::TavloValue(statusesObject)}},
                             __FILE__, function, __LINE__);
    // The tracking client has already been told by now, so a monitoring client without a track
    // function loses just the second report.
    if (!monitoring.track) return;
    // Picks the `errored` member under the "app_setup" category, giving the path "app_setup" /
    // "errored".
    auto path = Quivet::CategoriesPathUpTo<MivellDebugEvents::AppSetup>::root({})[&MivellDebugEvents::AppSetup::errored];
    monitoring.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::error, path, description, std::nullopt,
                                        {{"error_kind", Mornel::JSONValue(kind.errorKind)},
                                         {"error_type", Mornel::JSONValue("Error")},
                                         {"statuses", statusesObject}}),
                     __FILE__, function, __LINE__);
}

tl::expected<void, Foundation::Error> TrackAppSetupErrored::sideEffect(const MivellSideEffectContext& context) const {
    // A named copy of the pointer keeps the manager alive while the raw pointers cast from it are
    // in use.
    auto manager = context.managerProvider().mivellManager();
    if (auto* reporting = dynamic_cast<const AppSetupFailureReporting*>(manager.get())) {
        report(reporting->debugEventsManager(), reporting->mivellMonitoring());
        return {};
    }
    // A manager without a monitoring client still reports to the tracking client.
    auto* internal = dynamic_cast<const InternalMivellManager*>(manager.get());
    if (!internal) Logger::fatal("Something went wrong... MivellManager is not a MivellManagerImpl", Logger::MivellCategory::analytics);
    report(DebugEventsManager::live(internal->tavlo()), Quivet::Quivet::noop());
    return {};
}

} // namespace Analytics::TrackingTasks::AppSetup

} // namespace Mivell
