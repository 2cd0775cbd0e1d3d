/*
 * Decides which access level a user gets and builds the secret menu's rows for it.
 * FetchAccessLevel grants the staff level outside production and otherwise relies on
 * CheckIsQuillferner; FetchSecretMenuItems takes a level and returns a provider that rebuilds the
 * rows from universalList or staffList on each call. Both lists pass a Builder to the functions
 * that make the rows. Some values are read while the list is built, others inside closures that
 * read the state again when they run. Rows carry their effects as ActionKind values instead of
 * running them during the build.
 */
#include "Mivell/Sources/Components/SecretMenu/SecretMenuItemsFetching.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/StateBrowser.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Analytics/CustomTrackingService.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"

#include <algorithm>
#include <map>
#include <sstream>

namespace Mivell::SecretMenu {
namespace {

using namespace Models::SecretMenu;
using Named = Emoji::Named;
using Reason = Shared::CrashApp::Reason;
using GetState = std::function<std::shared_ptr<const Vornic::State>()>;

// What every builder reads: the side effect's context and the services.
struct Builder {
    // Held by value, with the services shared, so a closure that copies the Builder stays usable
    // after the list function has returned.
    MivellSideEffectContext context;
    std::shared_ptr<const SecretMenuServices> services;

    // Hands out a way to read the state, not a snapshot, so app-supplied rows can ask for the
    // current state later.
    GetState getState() const {
        return [context = context] { return context.getAnyState(); };
    }
    // Returns a copy of the slice; the local pointer keeps the snapshot alive until that copy is
    // made.
    SecretMenuState slice() const {
        const auto state = context.getAnyStateWithMivell()();
        return state->internalMivellState().secretMenu();
    }
    const Dependencies& delegate() const { return services->delegate; }
    ItemList delegateItems(const std::function<ItemList(const GetState&)>& items) const {
        return items ? items(getState()) : ItemList();
    }
};

// The action object is built along with the row, so its arguments are fixed then and not at the
// tap.
template <class A, class... Args>
ActionKind dispatchOf(Args&&... args) {
    return ActionKind::dispatch(A(std::forward<Args>(args)...));
}

Item plainAction(std::string title, ActionKind action, bool isEnabled = true) {
    return Item::action(ItemAppearance::titled(std::move(title)), std::move(action), isEnabled);
}

// Reads the identifiers while the list is being built; the menu closure only hands back the
// finished rows. Staff also get a last row that passes the whole sorted list to the same alert
// action, and that row is there even when the list is empty.
Item identifiersMenu(const Builder& b, bool isQuillferner) {
    std::vector<ID> ids;
    if (b.services->allIDs)
        for (const auto& identifier : b.services->allIDs())
            if (auto id = idFrom(identifier, isQuillferner)) ids.push_back(std::move(*id));
    // Sorts by the displayed name, byte by byte, so capitals come before small letters. The stable
    // sort keeps identifiers with equal names in the order the service gave them.
    std::stable_sort(ids.begin(), ids.end(), [](const ID& a, const ID& c) { return a.name < c.name; });
    ItemList rows;
    for (const auto& id : ids) rows.push_back(plainAction(id.name, dispatchOf<IDs::ShowCopyOrShareIDAlert>(std::vector<ID>{id})));
    if (isQuillferner) rows.push_back(plainAction("All IDs", dispatchOf<IDs::ShowCopyOrShareIDAlert>(ids)));
    return Item::menu(ItemAppearance::titled(Emoji::named(Named::id), "IDs"), [rows] { return rows; });
}

// Whether first-party analytics is on in the tracking client's user info.
bool analyticsIsOn(const Foundation::AnyJSON& userInfo) {
    // Missing information counts as on: no object, no privacy settings or no entry for the key all
    // give true. Only an explicit false turns it off.
    const auto* info = userInfo.objectValue();
    if (!info) return true;
    auto settings = info->find("privacy_settings");
    if (settings == info->end() || !settings->second.objectValue()) return true;
    const auto& choices = *settings->second.objectValue();
    // The settings count only when every value is a boolean; one of another type gives true at
    // once. This check is also what makes the unchecked dereference at the end valid.
    for (const auto& [key, value] : choices)
        if (!value.boolValue()) return true;
    auto entry = choices.find("analytics.qfx");
    return entry == choices.end() ? true : *entry->second.boolValue();
}

// Gives no row while there are no trackers or while consent for at least one of them is undecided.
// After that the row depends on the analytics setting: enabled with an opt-out, or disabled once
// the user has opted out.
std::optional<Item> dataSharingRow(const Builder& b) {
    const auto state = b.context.getAnyStateWithMivell()(); // kept while `trackers` is read
    const auto& trackers = state->internalMivellState().legal().trackingConsent.trackers;
    if (trackers.empty()) return std::nullopt;
    for (const auto& tracker : trackers)
        if (tracker.consent == TrackingConsentState::TrackerConsent::undefined) return std::nullopt;
    const std::string title = "Data sharing for aggregated analysis";
    const auto ui = ItemAppearance::titled(Emoji::named(Named::privacySettings), title);
    // Without a user info function the setting counts as on, so the opt-out row is shown.
    const bool on = b.services->trackingUserInfo ? analyticsIsOn(b.services->trackingUserInfo()) : true;
    if (!on)
        return Item::action(ui, ActionKind::perform([services = b.services, title] {
                                (void)services->presentAlert(SecretMenuAlert::info(
                                    title, "We collect some data to produce aggregated statistics and improve our product. You opted out."));
                            }),
                            false);
    // The closure form is used because the opt-out needs the dispatcher later, when the alert
    // button is pressed; the button's handler therefore keeps its own copy. Where the services
    // offer no toggle, the handler does nothing.
    return Item::action(ui, ActionKind::dispatchClosure([services = b.services, title](const DispatchAndWait& dispatch) {
                            SecretMenuAlert alert = SecretMenuAlert::info(
                                title,
                                "We collect some data to produce aggregated statistics and improve our product. If you like, you can opt-out.",
                                "Cancel");
                            alert.actions.push_back({"Opt-out", SecretMenuAlert::Style::destructive, true,
                                                     [services, dispatch](const std::vector<std::string>&) {
                                                         if (services->toggleFirstPartyAnalytics)
                                                             (void)dispatch(services->toggleFirstPartyAnalytics());
                                                     }});
                            (void)services->presentAlert(alert);
                        }));
}

// The rows are made up front and captured by value, so the section shows what was true when the
// list was built. The app's own universal rows follow the built-in ones.
Item universalSection(const Builder& b, bool isQuillferner) {
    ItemList rows;
    rows.push_back(identifiersMenu(b, isQuillferner));
    // Both mail rows depend on the same service function and differ only in the request type
    // passed to it.
    if (b.services->openCustomerSupportEmail) {
        rows.push_back(Item::action(ItemAppearance::titled(Emoji::named(Named::customerSupport), "Email Our Customer Support"),
                                    ActionKind::dispatchPtr(b.services->openCustomerSupportEmail(CustomerSupportRequestType::customerSupport))));
        rows.push_back(Item::action(ItemAppearance::titled(Emoji::named(Named::customerSupport), "Send a Privacy Request"),
                                    ActionKind::dispatchPtr(b.services->openCustomerSupportEmail(CustomerSupportRequestType::privacySupport))));
    }
    if (auto row = dataSharingRow(b)) rows.push_back(std::move(*row));
    for (auto& item : b.delegateItems(b.delegate().universalItems)) rows.push_back(std::move(item));
    return Item::section("Universal", [rows] { return rows; });
}

// Gives one tab-indented line per service with no newline at the end: a console logger and a
// notification logger give "\tconsole\n\tnotificationLogger".
std::string trackingServicesText(const std::vector<TrackingServiceKind>& kinds) {
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        std::string line;
        switch (kinds[i].kind) {
        case TrackingServiceKind::Kind::custom: {
            const TrackingService* service = kinds[i].customService.get();
            // The null test must come before typeid, which would otherwise dereference a null
            // pointer; a missing service shows as "custom()".
            line = "custom(" + (service ? Foundation::fullTypeName(typeid(*service)) : std::string()) + ")";
            break;
        }
        case TrackingServiceKind::Kind::consoleLogger: line = "console"; break;
        case TrackingServiceKind::Kind::notificationLogger: line = "notificationLogger"; break;
        }
        text += (i ? "\n" : "") + std::string("\t") + line;
    }
    return text;
}

// Leaving the experiments menu after a change asks for a restart.
ActionKind restartCheck(const Builder& b) {
    // The flag is read when the action runs, not when the menu is built, so changes made inside
    // the menu are seen. With no change the action ends silently.
    return ActionKind::perform([context = b.context, services = b.services] {
        const auto state = context.getAnyStateWithMivell()();
        if (!state->internalMivellState().secretMenu().experimentsChanged) return;
        SecretMenuAlert alert;
        alert.title = "You modified experiments";
        alert.message = "You made some changes to the experiments segments.\nYou need to restart the app.";
        alert.dismissAction = SecretMenuAlert::Action{
            "Crash", SecretMenuAlert::Style::destructive, true, [context](const std::vector<std::string>&) {
                // The restart is a deliberate crash, dispatched with the experiments reason.
                context.dispatch(Execute(dispatchOf<Shared::CrashApp>(Reason::of(Reason::Case::forceExperiments))));
            }};
        (void)services->presentAlert(alert);
    });
}

std::vector<ExperimentsState::Experiment> assignedExperiments(const MivellSideEffectContext& context) {
    const auto state = context.getAnyStateWithMivell()(); // kept while `list` is read
    const auto& list = state->internalMivellState().experiments()._experiments;
    // Returns a copy, since the referenced list lives only as long as the state snapshot.
    // Experiments that are not present give an empty list.
    return list.isPresent() ? list.wrappedValue() : std::vector<ExperimentsState::Experiment>();
}

// Builds one radio group in which a row's index is also the segment number. An experiment assigned
// to segment 1 marks the second row, and choosing the third row dispatches segment 2.
Item experimentGroup(const Builder& b, const Experiment& experiment) {
    // Looks the experiment up by name in the current state on every call. The subtitle uses it
    // once, while selectedIndex calls it again, so the mark can follow a change that the subtitle
    // does not show until the group is rebuilt.
    auto assigned = [context = b.context, name = experiment.name]() -> std::optional<std::int64_t> {
        for (const auto& e : assignedExperiments(context))
            if (e.name == name) return e.segment;
        return std::nullopt;
    };
    const auto segment = assigned();
    Item::RadioGroup group;
    group.ui = ItemAppearance::titled(experiment.name, "Current Segment: " +
                                                           (segment ? std::to_string(*segment) : std::string("Not segmented")) +
                                                           "\n" + experiment.description);
    for (std::size_t i = 0; i < experiment.segments.size(); ++i) {
        // A stream drops trailing zeros: a floating weight of 0.5 shows as "0.5", where
        // std::to_string would give "0.500000".
        std::ostringstream weight;
        weight << experiment.segments[i].weight;
        group.itemsUI.push_back(
            ItemAppearance::titled(experiment.segments[i].name + " - (" + std::to_string(i) + ")", weight.str()));
    }
    group.selectedIndex = [assigned]() -> std::optional<int> {
        auto current = assigned();
        return current ? std::optional<int>(static_cast<int>(*current)) : std::nullopt;
    };
    group.select = [name = experiment.name](int index) {
        return dispatchOf<Experiments::UpdateSingleExperimentSegment>(name, static_cast<std::int64_t>(index));
    };
    return {std::move(group)};
}

// A failed fetch becomes a plain text row plus a log entry, so the rest of the staff list still
// appears. The result was fetched before the provider was made, so rebuilding the rows does not
// try again.
Item experimentsEntry(const Builder& b, const tl::expected<Models::SecretMenu::Experiments, Foundation::Error>& fetched) {
    if (!fetched) {
        Logger::log("Unable to retrieve experiments " + fetched.error().localizedDescription(), Logger::MivellCategory::secretMenu);
        return Item::text(ItemAppearance::titled(Emoji::named(Named::experiment), "Experiment",
                                                 "Unable to retrieve experiments. Try again reopening the Secret Menu"));
    }
    // The same check fills two of the three leaving slots; the first is left empty.
    auto check = restartCheck(b);
    return Item::menu(ItemAppearance::titled(Emoji::named(Named::experiment), "Experiments"),
                      [b, experiments = fetched->experiments] {
                          ItemList rows;
                          rows.push_back(Item::action(ItemAppearance::titled(Emoji::named(Named::crash), "Crash"),
                                                      dispatchOf<Shared::CrashApp>(Reason::of(Reason::Case::forceExperiments))));
                          // The groups are made inside the closure, so each run reads the assigned
                          // segments afresh from the fetched definitions.
                          for (const auto& experiment : experiments) rows.push_back(experimentGroup(b, experiment));
                          return rows;
                      },
                      ViewLeavingActions{std::nullopt, check, check});
}

// Makes a toggle whose value comes from the state passed in at reading time, so it needs no
// context of its own. A nullopt alert leaves the toggle without one.
Item toggleOverSlice(ItemAppearance ui, bool isEnabled, std::function<bool(const SecretMenuState&)> value, ActionKind action,
                     std::optional<SecretMenuAlert> alert) {
    Item::Toggle toggle;
    toggle.ui = std::move(ui);
    toggle.isEnabled = isEnabled;
    toggle.currentValue = [value = std::move(value)](const AnyStateWithMivell& state) {
        return value(state.internalMivellState().secretMenu());
    };
    toggle.action = std::move(action);
    toggle.alertToPresent = std::move(alert);
    return {std::move(toggle)};
}

Item staffSection(const Builder& b, const tl::expected<Models::SecretMenu::Experiments, Foundation::Error>& experiments) {
    using Endpoint = SecretMenuState::AugurelBackendEndpoint;
    const auto& delegate = b.delegate();
    // Copied because the storage menu's closure outlives this function, while the delegate is only
    // a reference into the services.
    const auto files = delegate.additionalFilePathsToClean;
    const auto suites = delegate.additionalUserDefaultsSuiteNamesToClean;
    ItemList rows;
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::exploreState), "State Explorer"),
                              [context = b.context] {
                                  // The snapshot is taken when the submenu's closure runs, and the
                                  // local pointer keeps it alive while the browser rows are made
                                  // from it.
                                  const auto state = context.getAnyStateWithMivell()();
                                  return stateBrowserItems(*state);
                              }));
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::clean), "Clean Storage"), [files, suites] {
        using Storage = StorageType;
        // The rows widen in scope: one storage type each, then everything including the app's
        // extra files and suites, then the same with the remote side as well.
        return ItemList{plainAction("Keychain", dispatchOf<Cleaners::CleanAppStovra>(std::vector<Storage>{{Storage::Keychain{}}})),
                        plainAction("User Defaults",
                                    dispatchOf<Cleaners::CleanAppStovra>(std::vector<Storage>{{Storage::UserDefaults{}}})),
                        plainAction("All Stovra (Clean App)",
                                    dispatchOf<Cleaners::CleanAppStovra>(Cleaners::allStovra(files, suites))),
                        plainAction("All Stovra + Augurel", dispatchOf<Cleaners::CleanAppAndRemoteStovra>(files, suites))};
    }));
    rows.push_back(experimentsEntry(b, experiments));
    // Each prompt row appears only if the services supply its function, which is called here to
    // make the action. The reset row needs no service and is always present.
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::review), "Review"), [services = b.services] {
        ItemList review;
        if (services->triggerShowSurvey) review.push_back(plainAction("Show survey", ActionKind::dispatchPtr(services->triggerShowSurvey())));
        if (services->triggerShowReview)
            review.push_back(plainAction("Show review prompt", ActionKind::dispatchPtr(services->triggerShowReview())));
        if (services->triggerShowNativeReview)
            review.push_back(plainAction("Show native review prompt", ActionKind::dispatchPtr(services->triggerShowNativeReview())));
        review.push_back(plainAction("Reset review state", dispatchOf<Review::ResetReviewState>()));
        return review;
    }));
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::legal), "Legal"), [] {
        using Type = LegalType;
        // Shares the three rows between reset and outdate. The last row sends both document types
        // in a single request.
        auto section = [](std::string title, LegalAction action) {
            return Item::section(std::move(title), [action] {
                return ItemList{
                    plainAction("TOS", dispatchOf<Legal::PerformLegalDebugRequest>(std::vector<Type>{Type::tos}, action)),
                    plainAction("PP", dispatchOf<Legal::PerformLegalDebugRequest>(std::vector<Type>{Type::pn}, action)),
                    plainAction("TOS/PP",
                                dispatchOf<Legal::PerformLegalDebugRequest>(std::vector<Type>{Type::tos, Type::pn}, action))};
            });
        };
        return ItemList{section("Reset", LegalAction::reset), section("Outdate", LegalAction::outdate)};
    }));
    // Worked out once during the build; the menu closure then needs only the text and not the
    // services.
    const auto servicesText = trackingServicesText(b.services->trackingServices);
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::analytics), "Analytics"), [servicesText] {
        return ItemList{
            Item::text(ItemAppearance::titled(Emoji::custom("\U0001F4DA"), "Tracking services", servicesText)),
            Item::action(ItemAppearance::titled(Emoji::named(Named::crash), "Crash app"),
                         dispatchOf<Shared::CrashApp>(Reason::of(Reason::Case::analytics))),
            toggleOverSlice(ItemAppearance::titled("Notification/Console Logger"), true,
                            [](const SecretMenuState& s) { return s.isAnalyticsLoggerEnabled; },
                            dispatchOf<Analytics::ToggleAnalyticsLogger>(), std::nullopt)};
    }));
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::userNotification), "User Local Notifications"),
                              [services = b.services] {
                                  ItemList list{plainAction("Show scheduled notifications",
                                                            dispatchOf<UserNotification::ShowScheduledNotifications>())};
                                  if (services->deleteAllScheduledNotifications)
                                      list.push_back(plainAction("Clean all scheduled notifications",
                                                                 ActionKind::dispatchPtr(services->deleteAllScheduledNotifications())));
                                  list.push_back(plainAction("Reset user notification permissions",
                                                             dispatchOf<UserNotification::ResetUserNotificationState>()));
                                  return list;
                              }));
    // The three toggles compare one endpoint field with different values, so at most one of them
    // is on. Staging and preproduction are disabled when the services have no URL for them, and
    // each toggle carries the restart alert.
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::augurel), "Augurel"), [b] {
        const auto restart = restartToApplyChanges(Reason::Case::changeBackend, b.context);
        ItemList list{
            toggleOverSlice(ItemAppearance::titled("Hit staging backend"), b.services->stagingBackendURL.has_value(),
                            [](const SecretMenuState& s) { return s.augurelBackendEndpoint == Endpoint::staging; },
                            dispatchOf<Augurel::ToggleIsUsingStagingURL>(), restart),
            toggleOverSlice(ItemAppearance::titled("Hit preproduction backend"), b.services->preProductionBackendURL.has_value(),
                            [](const SecretMenuState& s) { return s.augurelBackendEndpoint == Endpoint::preProduction; },
                            dispatchOf<Augurel::ToggleIsUsingPreProductionURL>(), restart),
            toggleOverSlice({[] { return std::optional<Emoji>(Emoji::named(Named::augurel)); },
                             [] { return std::string("Custom Backend URL"); },
                             [b]() -> std::optional<std::string> {
                                 // The subtitle reads the slice whenever it is asked for, so a new
                                 // custom URL shows without rebuilding the row; "-" stands for
                                 // none.
                                 const auto url = b.slice().customBackendURL;
                                 return url ? url->absoluteString() : std::string("-");
                             }},
                            true, [](const SecretMenuState& s) { return s.augurelBackendEndpoint == Endpoint::custom; },
                            dispatchOf<Augurel::ToggleCustomURL>(), restart)};
        if (b.services->presentForceUpdate)
            list.push_back(plainAction("Show force update", ActionKind::dispatchPtr(b.services->presentForceUpdate())));
        return list;
    }));
    // Row 0 is production and each tag sits one row below its place in the list. With tags {"a",
    // "b"}, an endpoint on "b" is found at offset 1 and marks row 2; choosing row 2 reads tags[1],
    // "b" again.
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::mercanta), "Mercanta"), [b] {
        Item::RadioGroup group;
        group.ui = ItemAppearance::titled("Dev-deployments");
        group.itemsUI.push_back(ItemAppearance::titled("Production"));
        for (const auto& tag : b.services->mercantaDevelopmentTags) group.itemsUI.push_back(ItemAppearance::titled(tag));
        group.selectedIndex = [b]() -> std::optional<int> {
            const auto endpoint = b.slice().mercantaEndpoint;
            if (!endpoint.developmentTag) return 0;
            const auto& tags = b.services->mercantaDevelopmentTags;
            auto found = std::find(tags.begin(), tags.end(), *endpoint.developmentTag);
            // A stored tag that is no longer in the list marks the production row; the stored
            // endpoint itself is not changed by this.
            return found == tags.end() ? 0 : static_cast<int>(found - tags.begin()) + 1;
        };
        group.select = [b](int index) {
            const auto& tags = b.services->mercantaDevelopmentTags;
            // An index the tag list no longer has falls back to production.
            auto endpoint = index >= 1 && static_cast<std::size_t>(index) <= tags.size()
                                ? SecretMenuState::MercantaEndpoint::development(tags[static_cast<std::size_t>(index) - 1])
                                : SecretMenuState::MercantaEndpoint::production();
            return dispatchOf<RemoteContents::UpdateEndpoint>(endpoint);
        };
        return ItemList{Item{std::move(group)}};
    }));
    // Read once during the build; without the service function the row shows an empty text.
    const auto environment = b.services->bundleEnvironment ? b.services->bundleEnvironment() : std::string();
    rows.push_back(Item::menu(ItemAppearance::titled(Emoji::named(Named::varnet), "Varnet"), [environment] {
        return ItemList{Item::text(ItemAppearance::titled("bundleMobileProvisionType", environment))};
    }));
    for (auto& item : b.delegateItems(delegate.quillfernerItems)) rows.push_back(std::move(item));
    return Item::section("Quillferner", [rows] { return rows; });
}

} // namespace

// Chooses which identifiers are listed and under what name. Staff get every one, with two fixed
// names and otherwise the identifier's readable name. Other users get only the two names tested
// here, and nullopt tells the caller to skip the rest.
std::optional<ID> idFrom(const Hestora::Hestora::Id& identifier, bool isQuillferner) {
    std::map<std::string, std::string> names{{"backend_id", "Backend ID"}, {"firebase_app_id", "Firebase App ID"}};
    if (!isQuillferner) {
        if (identifier.name != "backend_id" && identifier.name != "keychain_id") return std::nullopt;
        // The "User ID" name is added only for ordinary users; staff see "keychain_id" under its
        // own readable name.
        names.emplace("keychain_id", "User ID");
    }
    auto found = names.find(identifier.name);
    return ID{found == names.end() ? identifier.humanReadableName : found->second, identifier.id};
}

ItemList universalList(const MivellSideEffectContext& context) {
    const Builder b{context, secretMenuServices(context)};
    return {universalSection(b, false)};
}

// Puts the pin toggle first if the app supports the floating button, then the quick clean, the
// universal rows in their staff form, the staff section and the app's section. The experiments
// result is passed in because fetching it would mean waiting during a rebuild.
ItemList staffList(const MivellSideEffectContext& context, const tl::expected<Models::SecretMenu::Experiments, Foundation::Error>& experiments) {
    const Builder b{context, secretMenuServices(context)};
    ItemList rows;
    if (b.delegate().supportFAB) {
        Item::Toggle pin;
        pin.ui = ItemAppearance::titled(Emoji::custom("\U0001F4CC"), "Pin SecretMenu");
        pin.currentValue = [](const AnyStateWithMivell& state) { return state.internalMivellState().secretMenu().isFABPinned; };
        // The first function picks the field to change and the second computes its new value from
        // the old one, so a pinned button becomes unpinned and the reverse.
        pin.action = ActionKind::dispatch(UpdateStateAtPathWithValue<bool>(
            [](InternalMivellState& state) -> bool& { return state.secretMenu().isFABPinned; },
            [](const bool& pinned) { return !pinned; }));
        rows.push_back({std::move(pin)});
    }
    rows.push_back(Item::action(ItemAppearance::titled(Emoji::named(Named::clean), "Clean App"),
                                dispatchOf<Cleaners::CleanAppStovra>(Cleaners::allStovra(
                                    b.delegate().additionalFilePathsToClean, b.delegate().additionalUserDefaultsSuiteNamesToClean))));
    rows.push_back(universalSection(b, true));
    rows.push_back(staffSection(b, experiments));
    // The app section is added even when the app supplies no rows, and is then empty.
    auto app = b.delegateItems(b.delegate().appSpecificItems);
    rows.push_back(Item::section("App", [app] { return app; }));
    return rows;
}

// Outside production the staff level is granted with no check and no waiting. In production a
// failed check is returned as an error, not lowered to the universal level.
tl::expected<AccessLevel, Foundation::Error> FetchAccessLevel::sideEffect(const MivellSideEffectContext& context) const {
    if (!secretMenuServices(context)->delegate.isProduction) return AccessLevel::quillferner;
    auto staff = context.dispatch(CheckIsQuillferner()).wait();
    if (!staff) return tl::unexpected(std::move(staff.error()));
    return *staff ? AccessLevel::quillferner : AccessLevel::universal;
}

tl::expected<bool, Foundation::Error> CheckIsQuillferner::sideEffect(const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    // Until the remote configuration is ready the answer is false, not an error, and no permission
    // is requested. The snapshot is scoped to this test, so it is released before the request
    // below.
    if (const auto state = context.getAnyStateWithMivell()();
        !state->internalMivellState().appSetup().mivellStatuses.remoteConfiguration.isReady())
        return false;
    const auto status = services->trackingAuthorizationStatus ? services->trackingAuthorizationStatus()
                                                              : Hestora::IDFAAuthorizationStatus::notDetermined;
    // Asks only while the status is undetermined, which is also assumed when no status function
    // exists. Only a failure of the request stops the check; the resulting permission is not
    // examined here.
    if (status == Hestora::IDFAAuthorizationStatus::notDetermined && services->requestTrackingPermissions)
        if (auto asked = services->requestTrackingPermissions(context); !asked) return tl::unexpected(std::move(asked.error()));
    // The state is read again because it may have changed during the permission request. With no
    // user present the result is false.
    const auto state = context.getAnyStateWithMivell()(); // kept while `user` is read
    const auto& user = state->internalMivellState().authentication()._user;
    return user.isPresent() && user.wrappedValue().isQuillferner;
}

tl::expected<ItemProvider, Foundation::Error> FetchSecretMenuItems::sideEffect(const MivellSideEffectContext& context) const {
    // The universal list has no experiments, so this path returns without waiting for a fetch.
    if (accessLevel == AccessLevel::universal) return ItemProvider([context] { return universalList(context); });
    // Fetched here, on the side-effect executor, once for this opening.
    auto experiments = context.dispatch(FetchSecretMenuExperiments()).wait();
    // The result is captured whole, success or error, so a failed experiments fetch does not fail
    // the menu; staffList turns it into a row.
    return ItemProvider([context, experiments] { return staffList(context, experiments); });
}

} // namespace Mivell::SecretMenu
