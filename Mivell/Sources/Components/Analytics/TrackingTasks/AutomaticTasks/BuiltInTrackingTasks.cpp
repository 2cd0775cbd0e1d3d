/*
 * Builds the list of tasks that turn state changes and dispatched actions into tracking events,
 * together with the helpers that shape their parameters. A task typically pairs an event name with
 * an action type or a test on the previous and next state, and may add a function that reads
 * parameters from the next state or the action. Set-up events take their figures from the time
 * lines in the analytics state, which are reduced to one summary per step. Notification contents
 * and opened URLs pass through converters that shorten URLs and replace raw data by its size.
 */
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"

#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <map>
#include <set>

namespace Mivell {

namespace {

// The reference points into the given state, so it must not outlive that state.
const AnyMivellState& mivell(const Vornic::AnyState& state) { return AnyStateWithMivell::from(*state).anyMivell(); }

// Custom steps share the one name "custom_step", without their identifier. The last branch takes
// whichever alternative the first three do not.
std::string stepName(const Models::AppSetup::Error& error) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Models::AppSetup::Error::RemoteConfiguration>) return "remote_configuration";
            else if constexpr (std::is_same_v<T, Models::AppSetup::Error::RemoteContent>) return "remote_content";
            else if constexpr (std::is_same_v<T, Models::AppSetup::Error::CustomStepError>) return "custom_step";
            else return "force_updater";
        },
        error.value());
}

// Absent values are left out instead of being written as null, so a step that never failed has no
// "last_error_message" key.
Mornel::JSONValue stepMetricsJSON(const StepMetrics& metrics) {
    Mornel::JSONValue::Object object{{"duration", Mornel::JSONValue(metrics.duration)}};
    if (metrics.lastStatus) object["last_status"] = Mornel::JSONValue(std::string(toString(metrics.lastStatus->kind())));
    if (metrics.lastErrorMessage) object["last_error_message"] = Mornel::JSONValue(*metrics.lastErrorMessage);
    return Mornel::JSONValue::object(std::move(object));
}

// The list must be present, which `shouldExecute` checks before either use. Keying by name makes
// comparison independent of order: a:1, b:2 equals b:2, a:1. If a name occurs twice, the later
// segment wins.
std::map<std::string, std::int64_t> segmentTable(const ExperimentsState& experiments) {
    std::map<std::string, std::int64_t> table;
    for (const auto& experiment : *experiments._experiments) table[experiment.name] = experiment.segment;
    return table;
}

// Calls the tracking client directly, echoing the call to the console logger.
struct TrackExperimentSegmentsChanged final : AnyStateChangeTrackingTask {
    // Runs when experiments first arrive, even as an empty list, and later when a name or segment
    // differs. The baseline flag is sent along by `execute` but does not trigger the task by
    // itself.
    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n) const override {
        const auto& next = mivell(n).experiments();
        const auto& previous = mivell(p).experiments();
        if (next._experiments.isNotPresent()) return false;
        if (previous._experiments.isNotPresent()) return true;
        return segmentTable(previous) != segmentTable(next);
    }
    void execute(const ExecutionContext& context, const Vornic::AnyState&, const Vornic::AnyState& n,
                 const Vornic::Dispatchable&) const override {
        const auto& experiments = mivell(n).experiments();
        // A flag that has not arrived yet counts as not baseline.
        const bool isBaseline = experiments._isBaselineUser.isPresent() && *experiments._isBaselineUser;
        // May be null, in which case the client is called without an echo. Each echo comes just
        // before the call it describes.
        auto* console = context.consoleLoggerTrackingService();
        if (console) console->trackTavloSpecificEvent("isBaselineUserDidChange", {{"newValue", isBaseline}});
        context.tavlo->isBaselineUserDidChange(isBaseline);
        const auto table = segmentTable(experiments);
        if (console) {
            Tavlo::TavloDictionary echoed;
            for (const auto& [name, segment] : table) echoed.insert_or_assign(name, static_cast<long long>(segment));
            console->trackTavloSpecificEvent("trackExperimentSegmentsReceived", echoed);
        }
        context.tavlo->trackExperimentSegmentsReceived(table);
    }
};

} // namespace

// The duration runs from the first point to the last, whatever happened between. Points at 10.0 s
// loading, 12.5 s failed and 15.0 s ready give a duration of 5.0, the last status ready and the
// error message from 12.5 s. A single point gives a duration of 0.
StepMetrics stepMetrics(const std::vector<AnalyticsState::AppSetupMetrics::TimePoint>& timePoints) {
    // `front` and `back` need at least one element, so an empty time line returns the default
    // metrics.
    if (timePoints.empty()) return {};
    StepMetrics metrics;
    metrics.duration = timePoints.back().timestamp.timeIntervalSince1970() - timePoints.front().timestamp.timeIntervalSince1970();
    metrics.lastStatus = timePoints.back().status;
    // Searches from the newest point and stops at the first failure found, so the latest error is
    // reported even when the step has since recovered.
    for (auto point = timePoints.rbegin(); point != timePoints.rend(); ++point) {
        if (!point->status.isFailed()) continue;
        const auto& error = *point->status.error();
        std::string message = "[";
        message += stepName(error);
        message += "] ";
        message += error.asError().localizedDescription();
        metrics.lastErrorMessage = std::move(message);
        break;
    }
    return metrics;
}

Mornel::JSONValue stepMetricsPayload(const AnalyticsState::AppSetupMetrics& metrics) {
    Mornel::JSONValue::Object payload{
        {"remote_configuration", stepMetricsJSON(stepMetrics(metrics.remoteConfiguration))},
        {"remote_content", stepMetricsJSON(stepMetrics(metrics.remoteContent))},
        {"force_updater", stepMetricsJSON(stepMetrics(metrics.forceUpdater))},
    };
    // The prefix keeps a custom step's identifier apart from the built-in keys: "login" becomes
    // "custom_steps_login".
    for (const auto& [identifier, points] : metrics.customSteps)
        payload["custom_steps_" + identifier] = stepMetricsJSON(stepMetrics(points));
    return Mornel::JSONValue::object(std::move(payload));
}

std::string urlWithoutQueryAndFragment(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

namespace {

bool looksLikeURL(const std::string& text) {
    const auto colon = text.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        // The cast matters because `isalnum` is undefined for negative values, which a plain char
        // may hold for bytes outside ASCII.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Converts recursively: arrays call this function for each element and dictionaries go back
// through `notificationUserInfo`, so nested strings follow the same URL rule as top-level ones.
Tavlo::TavloValue notificationValue(const Foundation::PropertyListValue& value) {
    using Kind = Foundation::PropertyListValue::Kind;
    switch (value.kind()) {
    case Kind::string: {
        const auto& text = *value.string();
        return looksLikeURL(text) ? urlWithoutQueryAndFragment(text) : text;
    }
    case Kind::integer: return static_cast<long long>(*value.integer());
    case Kind::real: return *value.real();
    case Kind::boolean: return *value.boolean();
    case Kind::date: return *value.date();
    // The content is not passed on, just its length: twelve bytes become "12 bytes".
    case Kind::data: return std::to_string(value.data()->count()) + " bytes";
    case Kind::array: {
        std::vector<Tavlo::TavloValue> elements;
        for (const auto& element : *value.array()) elements.push_back(notificationValue(element));
        return elements;
    }
    case Kind::dictionary: return notificationUserInfo(*value.dictionary());
    }
    // Reached when the kind matches none of the cases; the value becomes an empty text and its key
    // stays in the result.
    return std::string();
}

// Returns the text of the first matching row, or an empty view when the value has no row. A new
// enumerator therefore needs a row in its table, or its text is sent empty. The views point at
// string literals, so they stay valid after the call.
template <class Enum, std::size_t N>
std::string_view textOf(const std::pair<Enum, std::string_view> (&table)[N], Enum value) {
    for (const auto& [key, text] : table)
        if (key == value) return text;
    return {};
}

} // namespace

// Keys are kept as they are; only the values are converted.
Tavlo::TavloDictionary notificationUserInfo(const Foundation::PropertyListDictionary& userInfo) {
    Tavlo::TavloDictionary converted;
    for (const auto& [key, value] : userInfo) converted.insert_or_assign(key, notificationValue(value));
    return converted;
}

std::string_view trackingText(UserNotificationState::AuthorizationStatus status) {
    using S = UserNotificationState::AuthorizationStatus;
    static constexpr std::pair<S, std::string_view> texts[] = {
        {S::notDetermined, "not_determined"}, {S::denied, "denied"}, {S::authorized, "authorized"}, {S::provisional, "provisional"}};
    return textOf(texts, status);
}

std::string_view trackingText(UserNotificationState::AuthorizationOption option) {
    using O = UserNotificationState::AuthorizationOption;
    static constexpr std::pair<O, std::string_view> texts[] = {{O::badge, "badge"},
                                                               {O::sound, "sound"},
                                                               {O::alert, "alert"},
                                                               {O::providesAppNotificationSettings, "provides_app_notification_settings"},
                                                               {O::provisional, "provisional"}};
    return textOf(texts, option);
}

std::string_view trackingText(ReviewState::UserPreference preference) {
    using P = ReviewState::UserPreference;
    static constexpr std::pair<P, std::string_view> texts[] = {
        {P::like, "like"}, {P::dislike, "dislike"}, {P::noPreference, "no_preference"}};
    return textOf(texts, preference);
}

bool notificationAuthorizationChanged(const UserNotificationState& previous, const UserNotificationState& next) {
    if (previous.authorizationStatus != next.authorizationStatus) return true;
    using Options = std::set<UserNotificationState::AuthorizationOption>;
    // Compared as sets, so a different order or a repeated option is not a change: alert, sound
    // equals sound, alert.
    return Options(previous.authorizationOptions.begin(), previous.authorizationOptions.end()) !=
           Options(next.authorizationOptions.begin(), next.authorizationOptions.end());
}

// Options keep the order they have in the state, unlike in the comparison above, which ignores it.
Tavlo::TavloDictionary notificationAuthorizationParameters(const UserNotificationState& state) {
    std::vector<Tavlo::TavloValue> options;
    for (auto option : state.authorizationOptions) options.emplace_back(std::string(trackingText(option)));
    return {{"authorization_status", std::string(trackingText(state.authorizationStatus))},
            {"authorization_options", options}};
}

// Missing values are filled in, except the coarse one: with nothing set, the strategy is `old`,
// the conversion value is 1 and the coarse value is passed on as an empty optional.
Tavlo::TavloDictionary conversionParameters(const MarketingState& marketing) {
    std::optional<std::string> coarse;
    if (marketing.adNetworkCoarseValue) coarse = std::string(toString(*marketing.adNetworkCoarseValue));
    return {{"skan_strategy", std::string(toString(marketing._skanStrategy.value_or(MarketingState::SKANStrategy::old)))},
            {"conversion_value", static_cast<long long>(marketing.adNetworkFineValue.value_or(1))},
            {"coarse_value", coarse}};
}

bool systemSupportsConversionValues() { return UIKit::UIDevice::current().systemVersionAtLeast("14.0"); }

// Component tasks are spliced in at two fixed places: customer support after the set-up metrics,
// notifications and review after the permission request. Moving a push therefore changes the order
// of the returned list.
std::vector<std::shared_ptr<AnyTrackingTask>> builtInTrackingTasks(const ComponentTrackingTasks& components) {
    using Models::AppSetup::Status;
    std::vector<std::shared_ptr<AnyTrackingTask>> tasks;
    tasks.push_back(std::make_shared<TrackExperimentSegmentsChanged>());
    tasks.push_back(std::make_shared<PartialTrackUserAction<AppSetup::TrackAppSetupStarted>>("app_setup_started"));
    tasks.push_back(std::make_shared<PartialTrackUserActionWithStateChange>(
        "app_setup_completed", [](const Vornic::AnyState& p, const Vornic::AnyState& n) {
            // Holds just for the step from not ready to ready, so later changes that leave the
            // set-up ready do not send the event again.
            return !mivell(p).appSetup().overallStatus().isReady() && mivell(n).appSetup().overallStatus().isReady();
        }));
    tasks.push_back(std::make_shared<PartialTrackUserActionWithStateChange>(
        "app_setup_execution_metrics",
        [](const Vornic::AnyState& p, const Vornic::AnyState& n) {
            const auto& previous = mivell(p).appSetup();
            const auto& next = mivell(n).appSetup();
            const Status nextStatus = next.overallStatus();
            // Metrics are sent when the set-up becomes ready, and also while it is failed, each
            // time a step differs from the previous state. A retry that moves one step while the
            // overall status stays failed is thus reported again.
            if (!previous.overallStatus().isReady() && nextStatus.isReady()) return true;
            if (!nextStatus.isFailed()) return false;
            return !Analytics::TrackingTasks::AppSetup::sameSetUpSteps(previous, next);
        },
        [](const Vornic::AnyState&, const Vornic::AnyState& n, const Vornic::Dispatchable&) {
            Tavlo::TavloDictionary data;
            // Kept in a variable because the loop walks inside it; a temporary would be gone
            // before the first pass. The payload is built as an object, so `objectValue` can be
            // dereferenced.
            const Mornel::JSONValue payload = stepMetricsPayload(mivell(n).analytics().appSetupMetrics);
            for (const auto& [key, value] : *payload.objectValue())
                data.insert_or_assign(key, Tavlo::TavloValue(value));
            return data;
        }));
    tasks.insert(tasks.end(), components.customerSupport.begin(), components.customerSupport.end());
    tasks.push_back(std::make_shared<PartialTrackUserAction<UserNotification::TrackUserAskedForNotificationPermission>>(
        "notification_permission_requested"));
    tasks.insert(tasks.end(), components.notificationsAndReview.begin(), components.notificationsAndReview.end());
    tasks.push_back(std::make_shared<PartialTrackUserAction<ThirdParties::TrackAppOpenedFromURL>>(
        "app_opened_from_url", nullptr,
        [](const Vornic::AnyState&, const Vornic::AnyState&, const ThirdParties::TrackAppOpenedFromURL& action) {
            // The query and fragment are dropped before the URL goes into the event.
            return Tavlo::TavloDictionary{{"url", urlWithoutQueryAndFragment(action.url)}};
        }));
    tasks.push_back(std::make_shared<PartialTrackUserAction<Analytics::TrackUserTrackingPopupOpened>>("tracking_popup_shown"));
    tasks.push_back(std::make_shared<PartialTrackUserActionWithStateChange>(
        "tracking_permission_changed",
        [](const Vornic::AnyState& p, const Vornic::AnyState& n) {
            // Reacts to the stored status, so the event follows whichever action wrote it: a
            // request answered by the user or a check that found a new system status.
            return mivell(p).analytics().userTrackingStatus != mivell(n).analytics().userTrackingStatus;
        },
        [](const Vornic::AnyState&, const Vornic::AnyState& n, const Vornic::Dispatchable&) {
            // Indexed by the numeric value of the status, so the order must match the enum's: 3
            // gives "authorized". The bound 4 below is the length of this table and must change
            // with it; a value beyond it gives an empty text.
            static const char* const texts[] = {"not_determined", "restricted", "denied", "authorized"};
            const auto raw = static_cast<std::size_t>(mivell(n).analytics().userTrackingStatus);
            return Tavlo::TavloDictionary{{"tracking_authorization_status", std::string(raw < 4 ? texts[raw] : "")}};
        }));
    tasks.push_back(std::make_shared<PartialTrackUserAction<ForceUpdater::TrackForceUpdateDisplayed>>(
        "force_update_displayed", nullptr,
        [](const Vornic::AnyState&, const Vornic::AnyState&, const ForceUpdater::TrackForceUpdateDisplayed& action) {
            return Tavlo::TavloDictionary{{"current_build_version", action.currentBuildVersion.description()},
                                          {"min_required_build", action.minRequiredBuild.description()}};
        }));
    tasks.push_back(
        std::make_shared<PartialTrackUserAction<ForceUpdater::TrackUserOpenedAppStore>>("force_update_opened_app_store"));
    // The same task template is registered once per action type, so ordinary and postback
    // conversion updates are both tracked.
    tasks.push_back(std::make_shared<Analytics::TrackingTasks::Marketing::TrackUpdateConversionValue<Marketing::UpdateConversionValue>>());
    tasks.push_back(
        std::make_shared<Analytics::TrackingTasks::Marketing::TrackUpdateConversionValue<Marketing::UpdatePostbackConversionValue>>());
    return tasks;
}

} // namespace Mivell
