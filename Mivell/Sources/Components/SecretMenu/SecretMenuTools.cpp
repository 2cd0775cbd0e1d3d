/*
 * Carries out what the secret menu's rows ask for: switching endpoints, forcing experiment
 * segments, resetting or wiping stored data, and showing identifiers and pending notifications.
 * The side effects reach the app through the SecretMenuServices of their context and change the
 * state by dispatching updaters, waiting for those whose failure must stop the next step. The
 * Mercanta endpoint change and the storage wipe end in the alert of restartToApplyChanges, whose
 * button dispatches CrashApp to flush the store and stop the program. Order matters most in the
 * wipe, where saving is paused first and resumed when no restart follows.
 */
#include "Mivell/Sources/Components/SecretMenu/SecretMenuTools.hpp"

#include "Hestora/Sources/Helpers/HestoraId.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsDispatchables.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Foundation/Values/Text.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/Security/Keychain.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Mivell::SecretMenu {
namespace {

using Category = Logger::MivellCategory;
using Endpoint = SecretMenuState::AugurelBackendEndpoint;

// A copy: the reading it comes from ends here.
SecretMenuState currentSlice(const MivellSideEffectContext& context) {
    // The local pointer keeps the state alive until the slice has been copied into the return
    // value.
    const auto state = context.getAnyStateWithMivell()();
    return state->internalMivellState().secretMenu();
}

std::string augurelDescription(const Mivell::Augurel::Error& error) { return error.asError().localizedDescription(); }

// Forgets the terms-of-service version the user skipped.
struct ResetTosSkippedVersion final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override {
        auto& terms = state.legal().termsOfService;
        // An absent value holds no skipped version to forget, so it stays absent. A present one is
        // copied, changed and put back whole, which leaves its other fields as they were.
        if (!terms.isPresent()) return;
        auto value = terms.wrappedValue();
        value.lastSkippedVersion = std::nullopt;
        terms = std::move(value);
    }
};

// Whether `path` lies inside `root` once both are made absolute and normal.
bool isInside(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::error_code ec;
    // Symbolic links and ".." are resolved before comparing, and the tail of the path need not
    // exist. With an existing root /a/b, the path /a/b/../c is therefore judged as /a/c.
    const auto base = std::filesystem::weakly_canonical(root, ec);
    if (ec) return false;
    const auto target = std::filesystem::weakly_canonical(path, ec);
    // A path that can't be resolved counts as outside. So does the root itself, since clearing it
    // would remove the whole sandbox instead of something within it.
    if (ec || target == base) return false;
    // Compares whole path elements, not characters. Under the base /a/b, the path /a/b/c uses up
    // every element of the base and passes, while /a/bc differs at "b" and fails, although its
    // text starts the same way.
    auto [baseEnd, targetIt] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    return baseEnd == base.end();
}

// Collects the paths first and removes them afterwards, so no directory is walked while its
// entries disappear. The Documents and Library folders themselves are not collected, just their
// direct entries, each of which goes with everything below it.
void wipeFiles(const SecretMenuServices& services, const std::set<std::string>& additional) {
    const auto root = services.sandboxRoot();
    std::vector<std::filesystem::path> entries;
    for (const char* folder : {"Documents", "Library"}) {
        std::error_code ec;
        // A folder that is missing or can't be read sets `ec` and ends its own loop without a
        // message; the other folder is still listed.
        for (std::filesystem::directory_iterator it(root / folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
    }
    for (const auto& path : additional) {
        if (isInside(root, path)) {
            entries.emplace_back(path);
        } else {
            Logger::log("Refused to clear the path outside the app's sandbox " + path, Category::secretMenu);
        }
    }
    // An additional path may name an entry already listed above. Without this step its second
    // removal would find nothing and be logged as a failure. Paths are compared as spelled, and
    // the order of first appearance is kept.
    std::vector<std::filesystem::path> unique;
    for (auto& entry : entries)
        if (std::find(unique.begin(), unique.end(), entry) == unique.end()) unique.push_back(std::move(entry));
    for (const auto& entry : unique) {
        std::error_code ec;
        const auto removed = std::filesystem::remove_all(entry, ec);
        // remove_all reports a path that does not exist as zero removals without an error, so both
        // values are needed to recognize success, and the log text for that case is supplied by
        // hand.
        if (!ec && removed > 0) {
            Logger::log("Cleared path " + entry.string(), Category::secretMenu);
        } else {
            Logger::log("Failed to clear the path " + entry.string() + ": " +
                            (ec ? ec.message() : std::string("No such file or directory")),
                        Category::secretMenu);
        }
    }
}

// Sends one delete query for each pairing of item class and service, so each query is limited to a
// service of this app, and an empty set sends none. Results are not examined: a pairing that fails
// does not hold up the next.
void wipeKeychain(const SecretMenuServices& services) {
    for (const char* itemClass : {"genericPassword", "internetPassword", "certificate", "key", "identity"})
        for (const auto& service : services.keychainServices)
            Security::SecItemDelete({{Security::kSecClass, std::string(itemClass)}, {Security::kSecAttrService, service}});
}

// Serves the standard defaults and the shared suites alike, removing one by one the keys that the
// dictionary form lists.
void wipeDefaults(Foundation::UserDefaults& defaults) {
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObjectForKey(key);
}

} // namespace

std::string Shared::CrashApp::Reason::text() const {
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a reason is added. The return after the switch covers a value outside the enum.
    switch (kind) {
    case Case::custom: return customText;
    case Case::analytics: return "TvConsole - Tavlo Logging";
    case Case::changeBackend: return "Change Backend Endpoint";
    case Case::changeMercantaDevDeployment: return "Change Mercanta Dev Deployment";
    case Case::clearStovra: return "Cleared Stovra";
    case Case::forceExperiments: return "Forced Experiments";
    case Case::undefined: return "Not Specified";
    }
    return "Not Specified";
}

tl::expected<void, Foundation::Error> Shared::CrashApp::sideEffect(const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    // The change that asked for the stop is written out before the stop.
    if (services->flushPersistentStore) services->flushPersistentStore();
    const std::string message = "Crash the app from SecretMenu. [REASON]: " + reason.text();
    // stopProgram is optional; without it the logger's fatal path takes the message instead.
    if (services->stopProgram) {
        services->stopProgram(message);
    } else {
        Logger::fatal(message, Category::secretMenu);
    }
    // Reached if the stop returns, as a stopProgram supplied by a test may do.
    return {};
}

// Builds the alert without presenting it, so that callers can still adjust it. `dispatch` is moved
// into the button's handler and runs when the button is pressed, possibly long after this function
// has returned.
SecretMenuAlert restartToApplyChanges(Shared::CrashApp::Reason::Case reason,
                                      std::function<void(Vornic::DispatchablePtr)> dispatch) {
    SecretMenuAlert alert;
    alert.title = "Action successful";
    alert.message = "Please kill the app and restart it to properly reload the changes";
    alert.actions.push_back({"Crash NOW", SecretMenuAlert::Style::destructive, true,
                             [dispatch = std::move(dispatch), reason](const std::vector<std::string>&) {
                                 dispatch(std::make_shared<const Shared::CrashApp>(Shared::CrashApp::Reason::of(reason)));
                             }});
    // Has no handler, so cancelling does nothing by default. The action must be present all the
    // same: CleanAppStovra reaches through dismissAction to attach its own handler.
    alert.dismissAction = SecretMenuAlert::Action{"Cancel", SecretMenuAlert::Style::cancel, true, nullptr};
    return alert;
}

// The context is captured by value because the button can be pressed after the calling side effect
// has ended.
SecretMenuAlert restartToApplyChanges(Shared::CrashApp::Reason::Case reason, const MivellSideEffectContext& context) {
    return restartToApplyChanges(reason, [context](Vornic::DispatchablePtr action) { context.dispatch(std::move(action)); });
}

void UpdateBackendEndpoint::updateState(InternalMivellState& state) const {
    // Without a url the stored custom address stays as it is, so a switch to staging and back does
    // not lose it and ToggleCustomURL can offer it again.
    if (url) state.secretMenu().customBackendURL = url;
    state.secretMenu().augurelBackendEndpoint = backendEndpoint;
}

namespace Augurel {

namespace {
// Choosing the endpoint already in use returns to production; choosing another one switches
// straight to it. With staging active, the staging toggle gives production and the pre-production
// toggle gives preProduction. No url is passed, so the custom address is kept.
tl::expected<void, Foundation::Error> toggleTo(const MivellSideEffectContext& context, Endpoint chosen) {
    const auto next = currentSlice(context).augurelBackendEndpoint == chosen ? Endpoint::production : chosen;
    return dispatchAndWait(context, std::make_shared<const UpdateBackendEndpoint>(next, std::nullopt));
}
} // namespace

tl::expected<void, Foundation::Error> ToggleIsUsingStagingURL::sideEffect(const MivellSideEffectContext& context) const {
    return toggleTo(context, Endpoint::staging);
}

tl::expected<void, Foundation::Error> ToggleIsUsingPreProductionURL::sideEffect(const MivellSideEffectContext& context) const {
    return toggleTo(context, Endpoint::preProduction);
}

tl::expected<void, Foundation::Error> ToggleCustomURL::sideEffect(const MivellSideEffectContext& context) const {
    const auto slice = currentSlice(context);
    // Custom is already active, so toggleTo switches it off, back to production, without asking
    // for an address.
    if (slice.augurelBackendEndpoint == Endpoint::custom) return toggleTo(context, Endpoint::custom);
    // Blocks until the user has answered. An error means the address was refused or the alert
    // failed; an empty optional means the user cancelled.
    auto chosen = context.dispatch(PresentInsertCutsomURLAlert(slice.customBackendURL)).wait();
    if (!chosen) return tl::unexpected(std::move(chosen.error()));
    // A cancel ends as a success with the endpoint unchanged.
    if (!*chosen) return {};
    return dispatchAndWait(context, std::make_shared<const UpdateBackendEndpoint>(Endpoint::custom, **chosen));
}

std::optional<Foundation::URL> customURLFromText(std::string text) {
    // Takes off a single trailing slash; a text ending in two keeps the first.
    if (!text.empty() && text.back() == '/') text.pop_back();
    // The scheme is compared as typed: "HTTPS://" is not accepted.
    if (text.rfind("https:", 0) != 0) return std::nullopt;
    auto url = Foundation::URL::string(text);
    if (!url || !url->host() || url->host()->empty()) return std::nullopt;
    return url;
}

// The button handlers hand the typed text to a promise on which this side effect waits. It ends in
// one of three ways: an address when the text is accepted, an empty optional on cancel, an error
// when the text is refused or the alert can't be shown.
tl::expected<std::optional<Foundation::URL>, Foundation::Error> PresentInsertCutsomURLAlert::sideEffect(
    const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    // The text confirmed with "Ok", or none for "cancel".
    auto pending = Promises::Promise<std::optional<std::string>>::pending();
    SecretMenuAlert alert;
    alert.title = "New URL";
    alert.message = "Input the new url you want to use.\nIt must start with https://";
    alert.actions.push_back({"Ok", SecretMenuAlert::Style::defaultStyle, true, [pending](const std::vector<std::string>& texts) {
                                 // The alert is given one text field below, so its text is at the
                                 // front of the list. The check precedes front(), which is
                                 // undefined on an empty list.
                                 if (texts.empty())
                                     Logger::fatal("Trying to access text field in an alert that does not have any. "
                                                   "Please add a customTextField to this model to fix this error.",
                                                   Category::secretMenu);
                                 pending.fulfill(std::optional<std::string>(texts.front()));
                             }});
    alert.actions.push_back({"cancel", SecretMenuAlert::Style::defaultStyle, true,
                             [pending](const std::vector<std::string>&) { pending.fulfill(std::optional<std::string>()); }});
    alert.textFields.push_back({previousValue ? previousValue->absoluteString() : std::string(), "https://"});
    // presentAlert returns once the alert is shown, not once it is answered. If showing fails, no
    // button can fulfil the promise, so the error must be returned before the wait or the wait
    // would not end.
    if (auto shown = services->presentAlert(alert); !shown) return tl::unexpected(std::move(shown.error()));
    auto confirmed = pending.wait();
    if (!confirmed) return tl::unexpected(std::move(confirmed.error()));
    if (!*confirmed) return std::optional<Foundation::URL>();
    auto url = customURLFromText(**confirmed);
    if (!url) {
        // Refused, unlike a cancel: the toggle fails, so the row does not go
        // on to report the change as done.
        Logger::log("Invalid URL", Category::secretMenu);
        (void)services->presentAlert(SecretMenuAlert::info("Invalid URL", "", "OK"));
        return tl::unexpected(Foundation::Error("Mivell.SecretMenu.Augurel", 1, "Invalid URL"));
    }
    return url;
}

} // namespace Augurel

tl::expected<void, Foundation::Error> RemoteContents::UpdateEndpoint::sideEffect(const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    // A local copy lets the updater's lambda own the endpoint instead of capturing `this`.
    auto chosen = endpoint;
    auto update = std::make_shared<const UpdateStateAtPathWithValue<SecretMenuState::MercantaEndpoint>>(
        [](InternalMivellState& state) -> SecretMenuState::MercantaEndpoint& { return state.secretMenu().mercantaEndpoint; },
        [chosen](const SecretMenuState::MercantaEndpoint&) { return chosen; });
    // Each step starts after the one before it has succeeded: store the endpoint, clean the remote
    // contents, offer the restart. A failure returns at once, so the restart is not announced as a
    // success, but an endpoint already stored stays.
    if (auto done = dispatchAndWait(context, update); !done) return done;
    if (auto done = dispatchAndWait(context, std::make_shared<const Mivell::RemoteContents::CleanData>()); !done) return done;
    return services->presentAlert(restartToApplyChanges(Shared::CrashApp::Reason::Case::changeMercantaDevDeployment, context));
}

// One identifier named A with value 1 gives the title "A", the message "1" and the content "A: 1".
// With a second one the title and content get a line for each, and the message stays empty, as no
// single value could fill it.
tl::expected<void, Foundation::Error> IDs::ShowCopyOrShareIDAlert::sideEffect(const MivellSideEffectContext& context) const {
    std::string title, content;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        title += (i ? "\n" : "") + ids[i].name;
        content += (i ? "\n" : "") + ids[i].name + ": " + ids[i].id;
    }
    const std::string message = ids.size() == 1 ? ids.front().id : std::string();
    secretMenuServices(context)->presentCopyOrShareAlert(title, message, content);
    return {};
}

tl::expected<void, Foundation::Error> Legal::PerformLegalDebugRequest::sideEffect(const MivellSideEffectContext& context) const {
    using Type = Models::SecretMenu::LegalType;
    using Action = Models::SecretMenu::LegalAction;
    // Client and server errors are gathered so that a failure for one legal type does not keep the
    // next from being tried; a single alert then reports them all. A failed state update is
    // different and ends the whole request at once.
    std::vector<std::string> errors;
    for (auto type : legalTypes) {
        // Applies to both actions and comes before the client is made, so the skipped version is
        // forgotten even when the backend request fails.
        if (type == Type::tos)
            if (auto done = dispatchAndWait(context, std::make_shared<const ResetTosSkippedVersion>()); !done) return done;
        auto client = AugurelNetroveImpl::make(context);
        if (!client) {
            errors.push_back(client.error().localizedDescription());
            continue;
        }
        tl::expected<void, Mivell::Augurel::Error> done;
        // Two choices meet here: a type other than tos goes to the privacy notice, and an action
        // other than outdate is a reset.
        if (type == Type::tos) {
            done = legalAction == Action::outdate ? client->outdateTermsOfService() : client->resetTermsOfService();
        } else {
            done = legalAction == Action::outdate ? client->outdatePrivacyNotice() : client->resetPrivacyNotice();
        }
        if (!done) errors.push_back(augurelDescription(done.error()));
    }
    SecretMenuAlert alert = SecretMenuAlert::info("Success", "Operation completed successfully.");
    if (!errors.empty()) {
        std::string list;
        // Quotes each error and parts them with commas, so the errors x and y read ["x", "y"] once
        // the brackets are added.
        for (std::size_t i = 0; i < errors.size(); ++i) list += (i ? ", " : "") + Foundation::Text::debugQuoted(errors[i]);
        alert = SecretMenuAlert::info("Error", "There were errors: [" + list + "]");
    }
    (void)secretMenuServices(context)->presentAlert(alert);
    // Ends as a success even when requests failed, because the alert has already told the user.
    return {};
}

void Review::ResetReviewState::updateState(InternalMivellState& state) const {
    // The configuration is set aside because the next assignment replaces the whole slice;
    // everything else in it returns to its initial value.
    auto configuration = state.review()._configuration;
    state.review() = ReviewState();
    state.review()._configuration = std::move(configuration);
}

// Nothing is carried over here, unlike in ResetReviewState, so the authorization status and
// options also fall back to their initial values.
void UserNotification::ResetUserNotificationState::updateState(InternalMivellState& state) const {
    state.userNotification() = UserNotificationState();
}

std::pair<std::string, std::string> UserNotification::scheduledNotificationsText(
    std::vector<ScheduledNotificationSummary> pending) {
    // A notification without a date sorts as if due in 1970, ahead of those with later dates. The
    // stable sort keeps equal dates in the order received: undated A, tomorrow's B and undated C
    // come out as A, C, B. The list is taken by value, so the caller's order is untouched.
    const auto reference = Foundation::Date::timeIntervalSince1970(0);
    std::stable_sort(pending.begin(), pending.end(), [&](const auto& a, const auto& b) {
        return a.nextTriggerDate.value_or(reference) < b.nextTriggerDate.value_or(reference);
    });
    std::string message;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto& request = pending[i];
        message += (i ? "\n" : "") + std::string("[") +
                   (request.nextTriggerDate ? request.nextTriggerDate->description() : std::string("N/A")) + "]\n\t" +
                   request.title + "\n\n\t" + request.body + "\n--------------\n";
    }
    return {"You have " + std::to_string(pending.size()) + " pending notifications", message};
}

tl::expected<void, Foundation::Error> UserNotification::ShowScheduledNotifications::sideEffect(
    const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    auto pending = services->fetchScheduledNotifications(context);
    // A failed fetch is returned as an error, so the user is not shown a misleading count of zero.
    // An empty list is no failure and gives a title with 0 and an empty message.
    if (!pending) return tl::unexpected(std::move(pending.error()));
    auto [title, message] = scheduledNotificationsText(std::move(*pending));
    (void)services->presentAlert(SecretMenuAlert::info(std::move(title), std::move(message)));
    return {};
}

void Analytics::ToggleAnalyticsLoggerStatus::updateState(InternalMivellState& state) const {
    state.secretMenu().isAnalyticsLoggerEnabled = !state.secretMenu().isAnalyticsLoggerEnabled;
}

tl::expected<void, Foundation::Error> Analytics::ToggleAnalyticsLogger::sideEffect(const MivellSideEffectContext& context) const {
    // The flag is flipped first and stays flipped whatever the permission step brings. That step
    // is skipped when there is no notification logger.
    if (auto done = dispatchAndWait(context, std::make_shared<const ToggleAnalyticsLoggerStatus>()); !done) return done;
    if (!secretMenuServices(context)->hasNotificationLogger) return {};
    return dispatchAndWait(context, std::make_shared<const AskForNotificationPermissions>());
}

tl::expected<void, Foundation::Error> Analytics::AskForNotificationPermissions::sideEffect(
    const MivellSideEffectContext& context) const {
    using Status = UserNotificationState::AuthorizationStatus;
    using Option = UserNotificationState::AuthorizationOption;
    const auto services = secretMenuServices(context);
    // Copies the slice as it was before any question to the user. The state pointer is released
    // with the lambda, so it is not held while the user decides.
    const UserNotificationState slice = [&] {
        const auto state = context.getAnyStateWithMivell()();
        return state->internalMivellState().userNotification();
    }();
    bool allowed = false;
    switch (slice.authorizationStatus) {
    case Status::notDetermined: {
        auto answer = services->askUserForNotificationPermission(context);
        if (!answer) return tl::unexpected(std::move(answer.error()));
        // The request refreshed the slice: read the options it brought.
        const auto state = context.getAnyStateWithMivell()(); // kept while `now` is read
        const auto& now = state->internalMivellState().userNotification();
        // Being authorized is not enough, since notifications can be allowed without alerts. The
        // alert option must be among those granted, here and in the authorized case below.
        allowed = *answer == Status::authorized &&
                  std::find(now.authorizationOptions.begin(), now.authorizationOptions.end(), Option::alert) !=
                      now.authorizationOptions.end();
        break;
    }
    case Status::authorized:
        allowed = std::find(slice.authorizationOptions.begin(), slice.authorizationOptions.end(), Option::alert) !=
                  slice.authorizationOptions.end();
        break;
    // Neither status leads to a new request; both go on to the alert that explains what is needed.
    case Status::denied:
    case Status::provisional: break;
    }
    if (allowed) return {};
    return services->presentAlert(SecretMenuAlert::info(
        "Need Alert Notification", "The notifications has been already requested but we need alert notification."));
}

std::vector<Models::SecretMenu::StorageType> Cleaners::allStovra(const std::set<std::string>& files,
                                                                 const std::set<std::string>& suites) {
    using Storage = Models::SecretMenu::StorageType;
    // CleanAppStovra works through the list in this order: keychain, shared suites, standard
    // defaults, files.
    return {Storage{Storage::Keychain{}}, Storage{Storage::SharedUserDefaults{suites}}, Storage{Storage::UserDefaults{}},
            Storage{Storage::Files{files}}};
}

// Deletes the backend user before anything local. If that fails, the reason is shown and the app's
// storage stays untouched, so the action can be tried again.
tl::expected<void, Foundation::Error> Cleaners::CleanAppAndRemoteStovra::sideEffect(const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    auto client = AugurelNetroveImpl::make(context);
    tl::expected<void, Mivell::Augurel::Error> deleted;
    std::string failure;
    if (!client) {
        failure = client.error().localizedDescription();
    } else if (deleted = client->deleteUser(); !deleted) {
        failure = deleted.error().description();
    }
    if (!failure.empty()) {
        (void)services->presentAlert(SecretMenuAlert::info("Network Error", "Request failed with error: " + failure));
        return {};
    }
    // Not awaited: this side effect ends once the wipe is dispatched, and CleanAppStovra presents
    // the restart alert itself.
    context.dispatch(CleanAppStovra(allStovra(additionalFilePathsToClean, additionalUserDefaultsSuiteNamesToClean)));
    return {};
}

tl::expected<void, Foundation::Error> Cleaners::CleanAppStovra::sideEffect(const MivellSideEffectContext& context) const {
    using Storage = Models::SecretMenu::StorageType;
    const auto services = secretMenuServices(context);
    // The store keeps the old state in memory: once the saves under way are
    // done it writes nothing more, so no save races the wipe or undoes it.
    if (services->pausePersistentStore) services->pausePersistentStore();
    // Each entry is wiped in turn by its kind. A shared suite that can't be opened is passed over,
    // and the remaining entries are still handled.
    for (const auto& storage : stovra) {
        if (std::holds_alternative<Storage::UserDefaults>(storage.kind)) {
            wipeDefaults(*Foundation::UserDefaults::standard());
        } else if (const auto* shared = std::get_if<Storage::SharedUserDefaults>(&storage.kind)) {
            for (const auto& name : shared->additionalUserDefaultsSuiteNamesToClean)
                if (auto suite = Foundation::UserDefaults::suite(name)) wipeDefaults(*suite);
        } else if (std::holds_alternative<Storage::Keychain>(storage.kind)) {
            wipeKeychain(*services);
        } else if (const auto* files = std::get_if<Storage::Files>(&storage.kind)) {
            wipeFiles(*services, files->additionalFilePathsToClean);
        }
    }
    auto alert = restartToApplyChanges(Shared::CrashApp::Reason::Case::clearStovra, context);
    // Declining the restart leaves the app running on its state in memory:
    // the store saves it again, as it would have without the wipe.
    alert.dismissAction->handler = [services](const std::vector<std::string>&) {
        // The handler shares ownership of the services, so they are still there when the button is
        // pressed after this side effect has returned.
        if (services->resumePersistentStore) services->resumePersistentStore();
    };
    // Without the alert nobody can decline or restart: the app goes on as
    // after a decline.
    if (auto shown = services->presentAlert(alert); !shown) {
        if (services->resumePersistentStore) services->resumePersistentStore();
        return shown;
    }
    return {};
}

void Experiments::UpdateExperimentsChanged::updateState(InternalMivellState& state) const {
    // Sets the flag instead of toggling it, so forcing several experiments one after another
    // leaves it true.
    state.secretMenu().experimentsChanged = true;
}

tl::expected<void, Foundation::Error> Experiments::UpdateSingleExperimentSegment::sideEffect(
    const MivellSideEffectContext& context) const {
    // A negative segment is ignored: no request goes out, and the result is a success.
    if (segment < 0) return {};
    const auto services = secretMenuServices(context);
    // Stays empty when the experiments have not been loaded or none has this name. It is read
    // before the request, so it holds the segment in use until now.
    std::optional<std::int64_t> known;
    const auto state = context.getAnyStateWithMivell()(); // kept while `experiments` is read
    const auto& experiments = state->internalMivellState().experiments()._experiments;
    if (experiments.isPresent())
        for (const auto& experiment : experiments.wrappedValue())
            if (experiment.name == name) {
                known = experiment.segment;
                break;
            }
    Logger::log("Forcing " + name + " segment " + std::to_string(segment), Category::secretMenu);
    auto client = AugurelNetroveImpl::make(context);
    std::optional<std::string> failure;
    if (!client) {
        failure = client.error().localizedDescription();
    } else if (auto done = client->updateExperimentSegments({{name, segment}}); !done) {
        failure = augurelDescription(done.error());
    }
    if (!failure) {
        // The request was sent either way; this decides whether anything changed. With segment 2
        // known and 2 forced the flag is left alone, with 1 known it is set. An empty `known`
        // equals no segment, so an unknown experiment counts as changed.
        if (known == segment) return {};
        return dispatchAndWait(context, std::make_shared<const UpdateExperimentsChanged>());
    }
    SecretMenuAlert alert = SecretMenuAlert::info(
        "Couldn't force experiments",
        "The experiments have not been forced due to an error with the Augurel server. " + *failure, "Cancel");
    // Retry dispatches a new side effect with the same name and segment, so the whole sequence
    // runs again, including this alert if it fails once more. The values are copied because this
    // object may be gone by then.
    alert.actions.push_back({"Retry", SecretMenuAlert::Style::defaultStyle, true,
                             [context, name = name, segment = segment](const std::vector<std::string>&) {
                                 context.dispatch(UpdateSingleExperimentSegment(name, segment));
                             }});
    (void)services->presentAlert(alert);
    // The failure has been handed to the alert, so the side effect itself ends as a success and
    // the changed flag stays as it was.
    return {};
}

} // namespace Mivell::SecretMenu
