#pragma once

#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace Mivell {

namespace Models::SecretMenu {

enum class LegalType { tos, pn };
enum class LegalAction { reset, outdate };

// One kind of local storage a cleaner wipes.
struct StorageType {
    struct Files {
        std::set<std::string> additionalFilePathsToClean;
    };
    struct SharedUserDefaults {
        std::set<std::string> additionalUserDefaultsSuiteNamesToClean;
    };
    struct Keychain {};
    struct UserDefaults {};
    std::variant<Files, SharedUserDefaults, Keychain, UserDefaults> kind;
};

} // namespace Models::SecretMenu

namespace SecretMenu {

// One identifier as the menu shows it.
struct ID {
    std::string name;
    std::string id;
    friend bool operator==(const ID&, const ID&) = default;
};

namespace Shared {
// Stops the program with "Crash the app from SecretMenu. [REASON]: " and the
// reason's text, after writing the persisted state out.
struct CrashApp final : MivellSideEffect<void> {
    struct Reason {
        enum class Case { custom, analytics, changeBackend, changeMercantaDevDeployment, clearStovra, forceExperiments, undefined };
        Case kind = Case::undefined;
        std::string customText;
        static Reason of(Case kind) { return {kind, {}}; }
        static Reason custom(std::string text) { return {Case::custom, std::move(text)}; }
        std::string text() const;
        friend bool operator==(const Reason&, const Reason&) = default;
    };
    explicit CrashApp(Reason reason) : reason(std::move(reason)) {}
    Reason reason;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
} // namespace Shared

// "Action successful" with "Crash NOW" (stops the app with the reason) and "Cancel".
SecretMenuAlert restartToApplyChanges(Shared::CrashApp::Reason::Case reason, const MivellSideEffectContext& context);
SecretMenuAlert restartToApplyChanges(Shared::CrashApp::Reason::Case reason,
                                      std::function<void(Vornic::DispatchablePtr)> dispatch);

// Backend and content endpoints.
struct UpdateBackendEndpoint final : MivellStateUpdater {
    UpdateBackendEndpoint(SecretMenuState::AugurelBackendEndpoint endpoint, std::optional<Foundation::URL> url)
        : backendEndpoint(endpoint), url(std::move(url)) {}
    SecretMenuState::AugurelBackendEndpoint backendEndpoint;
    std::optional<Foundation::URL> url;
    void updateState(InternalMivellState& state) const override;
};

namespace Augurel {
struct ToggleIsUsingStagingURL final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct ToggleIsUsingPreProductionURL final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct ToggleCustomURL final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// Asks for an https address; none when cancelled. A text that is not one
// fails with "Invalid URL" (shown in an alert too) and nothing changes.
struct PresentInsertCutsomURLAlert final : MivellSideEffect<std::optional<Foundation::URL>> {
    explicit PresentInsertCutsomURLAlert(std::optional<Foundation::URL> previous) : previousValue(std::move(previous)) {}
    std::optional<Foundation::URL> previousValue;
    tl::expected<std::optional<Foundation::URL>, Foundation::Error> sideEffect(
        const MivellSideEffectContext& context) const override;
};
// The address typed in the custom-address alert, or none: one trailing "/"
// is dropped; the scheme must be exactly "https" and there must be a host.
std::optional<Foundation::URL> customURLFromText(std::string text);
} // namespace Augurel

namespace RemoteContents {
struct UpdateEndpoint final : MivellSideEffect<void> {
    explicit UpdateEndpoint(SecretMenuState::MercantaEndpoint endpoint) : endpoint(std::move(endpoint)) {}
    SecretMenuState::MercantaEndpoint endpoint;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
} // namespace RemoteContents

// Identifiers and legal debug requests.
namespace IDs {
struct ShowCopyOrShareIDAlert final : MivellSideEffect<void> {
    explicit ShowCopyOrShareIDAlert(std::vector<ID> ids) : ids(std::move(ids)) {}
    std::vector<ID> ids;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
} // namespace IDs

namespace Legal {
struct PerformLegalDebugRequest final : MivellSideEffect<void> {
    PerformLegalDebugRequest(std::vector<Models::SecretMenu::LegalType> types, Models::SecretMenu::LegalAction action)
        : legalTypes(std::move(types)), legalAction(action) {}
    std::vector<Models::SecretMenu::LegalType> legalTypes;
    Models::SecretMenu::LegalAction legalAction;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
} // namespace Legal

// Review and notifications.
namespace Review {
struct ResetReviewState final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};
} // namespace Review

namespace UserNotification {
struct ResetUserNotificationState final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};
struct ShowScheduledNotifications final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// The alert's title and message for these pending notifications.
std::pair<std::string, std::string> scheduledNotificationsText(std::vector<ScheduledNotificationSummary> pending);
} // namespace UserNotification

// Analytics, cleaners and experiments.
namespace Analytics {
struct ToggleAnalyticsLoggerStatus final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};
struct ToggleAnalyticsLogger final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct AskForNotificationPermissions final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
} // namespace Analytics

namespace Cleaners {
struct CleanAppAndRemoteStovra final : MivellSideEffect<void> {
    CleanAppAndRemoteStovra(std::set<std::string> files, std::set<std::string> suites)
        : additionalFilePathsToClean(std::move(files)), additionalUserDefaultsSuiteNamesToClean(std::move(suites)) {}
    std::set<std::string> additionalFilePathsToClean;
    std::set<std::string> additionalUserDefaultsSuiteNamesToClean;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// Wipes the listed storage, inside the sandbox root and the app's keychain
// services only, pauses the persisted store and offers a restart.
struct CleanAppStovra final : MivellSideEffect<void> {
    explicit CleanAppStovra(std::vector<Models::SecretMenu::StorageType> stovra) : stovra(std::move(stovra)) {}
    std::vector<Models::SecretMenu::StorageType> stovra;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// The four kinds in the order of a whole-app wipe.
std::vector<Models::SecretMenu::StorageType> allStovra(const std::set<std::string>& files,
                                                       const std::set<std::string>& suites);
} // namespace Cleaners

namespace Experiments {
struct UpdateExperimentsChanged final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};
struct UpdateSingleExperimentSegment final : MivellSideEffect<void> {
    UpdateSingleExperimentSegment(std::string name, std::int64_t segment) : name(std::move(name)), segment(segment) {}
    std::string name;
    std::int64_t segment;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
} // namespace Experiments

} // namespace SecretMenu
} // namespace Mivell
