#pragma once

#include "Mivell/Sources/Common/Utilities/SemanticVersion.hpp"
#include "Mivell/Sources/Components/Analytics/AnalyticsState.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/TrackingTask.hpp"
#include "Mornel/Sources/JSON/JSONValue.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Mivell {

// Marker actions: empty side effects dispatched just before the moment they
// announce, so that the task registered for their type runs.
namespace Analytics {
struct TrackUserTrackingPopupOpened final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
} // namespace Analytics

namespace ThirdParties {
struct TrackAppOpenedFromURL final : Vornic::ReturningSideEffect<void> {
    explicit TrackAppOpenedFromURL(std::string url) : url(std::move(url)) {}
    std::string url;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
} // namespace ThirdParties

namespace ForceUpdater {
struct TrackForceUpdateDisplayed final : Vornic::ReturningSideEffect<void> {
    TrackForceUpdateDisplayed(SemanticVersion currentBuildVersion, SemanticVersion minRequiredBuild)
        : currentBuildVersion(currentBuildVersion), minRequiredBuild(minRequiredBuild) {}
    SemanticVersion currentBuildVersion;
    SemanticVersion minRequiredBuild;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
struct TrackUserOpenedAppStore final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
} // namespace ForceUpdater

// Duration, last status and last failure message of one step's time line.
struct StepMetrics {
    double duration = 0;
    std::optional<Models::AppSetup::Status> lastStatus;
    std::optional<std::string> lastErrorMessage;
};
StepMetrics stepMetrics(const std::vector<AnalyticsState::AppSetupMetrics::TimePoint>& timePoints);
// {"remote_configuration": ..., "remote_content": ..., "force_updater": ...,
// "custom_steps_<id>": ...}, each {"duration", "last_status"?, "last_error_message"?}.
Mornel::JSONValue stepMetricsPayload(const AnalyticsState::AppSetupMetrics& metrics);

// A URL as tracked: without its query and fragment, which may carry tokens
// or personal data.
std::string urlWithoutQueryAndFragment(const std::string& url);

// The framework's own tasks, registered after the app's.
std::vector<std::shared_ptr<AnyTrackingTask>> builtInTrackingTasks();

} // namespace Mivell
