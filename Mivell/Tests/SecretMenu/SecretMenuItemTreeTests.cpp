/*
 * Checks the secret menu as a tree of items: who may see which rows, what the rows show for a
 * given state, and what selecting or leaving them does. Most tests change the service hooks on the
 * shared manager, make a store, dispatch a fetch and wait for it with settled. The fetch hands
 * back a provider, and calling that provider builds the item list, which titles, children and find
 * then walk. Staff status comes from the backend user, so setUpUser has to run before a fetch that
 * depends on it.
 */
#include "Mivell/Tests/SecretMenu/SecretMenuTestSupport.hpp"

using namespace SecretMenuTests;
using namespace Mivell::Models::SecretMenu;
namespace SM = Mivell::SecretMenu;

namespace {

class SecretMenuItemTree : public SecretMenuFixture {
protected:
    // The base SetUp runs first because it prepares the services that are changed here. The rows
    // labelled "ignored" carry that text so that a test would notice it on screen: the expected
    // titles for those two keys are "Firebase App ID" and "Backend ID".
    void SetUp() override {
        SecretMenuFixture::SetUp();
        manager->services->allIDs = [] {
            return std::vector<Hestora::Hestora::Id>{{{}, "keychain_id", "kc-1", "Keychain ID"},
                                                     {{}, "vendor_id", "v-2", "Vendor ID"},
                                                     {{}, "firebase_app_id", "fb-3", "ignored"},
                                                     {{}, "backend_id", "be-4", "ignored"}};
        };
    }

    // A default AppState does not count as having its remote configuration ready, and in
    // production that alone keeps a member of staff at the universal level. Tests about production
    // access therefore start from this state.
    AppState readyState() {
        AppState state;
        state.mivell.appSetup().mivellStatuses.remoteConfiguration = Mivell::Models::AppSetup::Status::ready();
        return state;
    }

    // Counts matching requests in the log of the local backend. Callers compare it with an earlier
    // count instead of expecting an absolute number, so requests made during set-up do not matter.
    std::size_t experimentRequests() {
        std::size_t count = 0;
        for (const auto& r : services().received(LocalServices::Service::backend))
            if (r.method == "GET" && r.path == "/v2/secret/experiments") ++count;
        return count;
    }
};

const std::vector<std::string> staffTop{"Pin SecretMenu", "Clean App", "Universal", "Quillferner", "App"};
// The order matters: the tests below compare whole lists, and index 2 is the experiments row,
// which is read by position and has another title for users who are not staff.
const std::vector<std::string> staffTools{"State Explorer", "Clean Storage", "Experiments", "Review", "Legal", "Analytics",
                                          "User Local Notifications", "Augurel", "Mercanta", "Varnet"};

} // namespace

// Development builds get the full menu whatever the staff flag says. Production needs both a staff
// user and a ready configuration; with either one missing the level falls back to universal.
TEST_F(SecretMenuItemTree, WhoSeesWhatByBuildAndStaffFlag) {
    struct Case {
        const char* name;
        bool production;
        bool staff;
        bool configurationReady;
        AccessLevel level;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"development, not staff", false, false, true, AccessLevel::quillferner},
             {"development, staff", false, true, true, AccessLevel::quillferner},
             {"production, staff", true, true, true, AccessLevel::quillferner},
             {"production, not staff", true, false, true, AccessLevel::universal},
             {"production, staff, configuration still loading", true, true, false, AccessLevel::universal},
         }) {
        // The manager lives through the whole loop, so the services are reset and the production
        // flag is set again for each row, and each row gets a new store.
        services().reset(true);
        manager->services->delegate.isProduction = c.production;
        auto store = makeStore(c.configurationReady ? readyState() : AppState());
        // Has to come before the access check, which would otherwise find no backend user in the
        // state and could not tell staff from others.
        setUpUser(*store, c.staff);
        auto level = settled(store->dispatch(SM::FetchAccessLevel()));
        ASSERT_TRUE(level) << c.name;
        EXPECT_EQ(*level, c.level) << c.name;

        // The level found above is passed on, so this checks the list that a user of that level
        // would really get, not one asked for by hand.
        auto provider = settled(store->dispatch(SM::FetchSecretMenuItems(*level)));
        ASSERT_TRUE(provider) << c.name;
        const auto items = (*provider)();
        if (c.level == AccessLevel::universal) {
            EXPECT_EQ(titles(items), std::vector<std::string>{"Universal"}) << c.name;
            EXPECT_EQ(titles(children(items.front())),
                      (std::vector<std::string>{"IDs", "Email Our Customer Support", "Send a Privacy Request"}))
                << c.name;
            // The first row of Universal is the ID list. At this level it leaves out the Firebase,
            // keychain and vendor IDs as well as the "All IDs" row.
            EXPECT_EQ(titles(children(children(items.front()).front())), (std::vector<std::string>{"Backend ID", "User ID"}))
                << c.name;
        } else {
            EXPECT_EQ(titles(items), staffTop) << c.name;
            const auto tools = children(find(items, "Quillferner"));
            auto expectedTools = staffTools;
            // Without staff rights the experiments cannot be fetched, and the row becomes a plain
            // text titled "Experiment" in the same place. The copy keeps the shared staffTools
            // list unchanged for the next case.
            if (!c.staff) expectedTools[2] = "Experiment";
            EXPECT_EQ(titles(tools), expectedTools) << c.name;
            EXPECT_EQ(titles(children(children(find(items, "Universal")).front())),
                      (std::vector<std::string>{"Backend ID", "Firebase App ID", "Keychain ID", "Vendor ID", "All IDs"}))
                << c.name;
            // The staff tools answer only members of staff; others see the retry hint.
            EXPECT_EQ(tools[2].as<Item::Text>() != nullptr, !c.staff) << c.name;
            if (!c.staff) {
                EXPECT_EQ(tools[2].ui().subtitleProvider(), "Unable to retrieve experiments. Try again reopening the Secret Menu");
            }
        }
    }
}

TEST_F(SecretMenuItemTree, WithoutTheButtonAndWithEmptyDelegateListsNothingIsAdded) {
    // With supportFAB off the "Pin SecretMenu" row is gone, while the "App" section stays in the
    // list even when the delegate has nothing to put in it.
    manager->services->delegate.supportFAB = false;
    manager->services->delegate.appSpecificItems = [](const auto&) { return ItemList{}; };
    auto store = makeStore();
    const auto items = staffItems(*store);
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Clean App", "Universal", "Quillferner", "App"}));
    EXPECT_TRUE(children(find(items, "App")).empty());

    // The store made above is used again. Its dependencies share the manager, so the next fetch
    // sees these new values without a new store.
    manager->services->delegate.supportFAB = true;
    manager->services->delegate.appSpecificItems = [](const auto&) {
        return ItemList{Item::stateToggle<AppState>(ItemAppearance::titled("Debug banner"), true, &AppState::showDebugBanner)};
    };
    const auto withApp = staffItems(*store);
    EXPECT_EQ(titles(children(find(withApp, "App"))), std::vector<std::string>{"Debug banner"});
    // This refers into withApp, so the list has to stay in a named variable for as long as pin is
    // used. The pin row is the first one whenever the button is supported.
    const auto& pin = *withApp.front().as<Item::Toggle>();
    EXPECT_FALSE(pin.currentValue(*store->getState()));
    // Running the toggle's action through Execute is what a tap on the row stands for. The pin was
    // off before, so one run must leave it on.
    ASSERT_TRUE(settled(store->dispatch(SM::Execute(pin.action))));
    EXPECT_TRUE(store->getState()->mivell.secretMenu().isFABPinned);
}

TEST_F(SecretMenuItemTree, ExperimentsAreFetchedOncePerOpeningOffTheCaller) {
    auto store = makeStore();
    setUpUser(*store, true);
    // Taken after the user is set up, so that only requests caused by the menu fetch count towards
    // the difference.
    const auto before = experimentRequests();
    auto provider = settled(store->dispatch(SM::FetchSecretMenuItems(AccessLevel::quillferner)));
    ASSERT_TRUE(provider);
    // The request is already made when the fetch settles, before the provider has been called even
    // once.
    EXPECT_EQ(experimentRequests(), before + 1);
    // Each call of the provider builds the rows anew from the experiments already fetched. A
    // request per rebuild would raise the count from before + 1 to before + 4 by the end of the
    // loop.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        const auto items = (*provider)();
        const auto tools = children(find(items, "Quillferner"));
        const auto& experiments = find(tools, "Experiments");
        ASSERT_TRUE(experiments.as<Item::Menu>());
        const auto rows = children(experiments);
        // The "Crash" row comes ahead of the experiments, so the position of an experiment in this
        // menu is one higher than in the list without it.
        EXPECT_EQ(titles(rows), (std::vector<std::string>{"Crash", "onboarding_length", "home_layout"}));
    }
    EXPECT_EQ(experimentRequests(), before + 1);
}

TEST_F(SecretMenuItemTree, ExperimentGroupsShowTheAssignedSegment) {
    auto store = makeStore();
    setUpUser(*store, true);
    // The backend chooses the segments during set-up, so the expected values are read from the
    // state and not written down here.
    const auto assigned = store->getState()->mivell.experiments()._experiments.wrappedValue();
    const auto items = staffItems(*store);
    const auto tools = children(find(items, "Quillferner"));
    const auto rows = children(find(tools, "Experiments"));
    const auto& group = *find(rows, "onboarding_length").as<Item::RadioGroup>();
    // Stays empty if the experiment was not assigned, so the test stops at the assertion below
    // instead of comparing with a made-up segment.
    std::optional<std::int64_t> segment;
    for (const auto& e : assigned)
        if (e.name == "onboarding_length") segment = e.segment;
    ASSERT_TRUE(segment);
    EXPECT_EQ(group.ui.subtitleProvider(),
              "Current Segment: " + std::to_string(*segment) + "\nA shorter onboarding chat");
    // A segment number is also the index of its row. Segment 1 selects the second row, whose title
    // is "short - (1)" and whose subtitle is the weight, "0.5".
    EXPECT_EQ(group.selectedIndex(), std::optional<int>(static_cast<int>(*segment)));
    EXPECT_EQ(group.itemsUI[1].titleProvider(), "short - (1)");
    EXPECT_EQ(group.itemsUI[1].subtitleProvider(), "0.5");

    // Never set up: the state has no experiments, so every one is "Not segmented".
    auto fresh = makeStore();
    // find returns a reference into the temporary list from staffItems. That list lives until the
    // end of this statement, and children returns its own list by value, so nothing kept here
    // points into the temporary.
    const auto freshTools = children(find(staffItems(*fresh), "Quillferner"));
    const auto freshRows = children(find(freshTools, "Experiments"));
    const auto& unassigned = *find(freshRows, "home_layout").as<Item::RadioGroup>();
    EXPECT_EQ(unassigned.ui.subtitleProvider(), "Current Segment: Not segmented\nThe day's class above the course");
    EXPECT_EQ(unassigned.selectedIndex(), std::nullopt);
    // select only builds the action for the row at that index; nothing is dispatched to the store.
    // The cast below looks into this action, so it has to stay in a variable while forced is used.
    const auto force = unassigned.select(1);
    const auto* forced = dynamic_cast<const SM::Experiments::UpdateSingleExperimentSegment*>(force.dispatched());
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->name, "home_layout");
    EXPECT_EQ(forced->segment, 1);
}

// The rows take their text and selection from the state at the time of the fetch. Two stores are
// compared: one with the default state, one with a custom URL and a development tag already in
// place.
TEST_F(SecretMenuItemTree, BackendAndContentRowsFollowTheState) {
    manager->services->mercantaDevelopmentTags = {"qa", "beta"};
    auto store = makeStore();
    const auto tools = children(find(staffItems(*store), "Quillferner"));
    const auto augurel = children(find(tools, "Augurel"));
    EXPECT_EQ(titles(augurel), (std::vector<std::string>{"Hit staging backend", "Hit preproduction backend",
                                                          "Custom Backend URL", "Show force update"}));
    EXPECT_FALSE(augurel[0].as<Item::Toggle>()->isEnabled);
    EXPECT_FALSE(augurel[1].as<Item::Toggle>()->isEnabled);
    // A dash stands in while no custom URL is set; the second store below shows the URL itself in
    // the same place.
    EXPECT_EQ(augurel[2].ui().subtitleProvider(), "-");
    ASSERT_TRUE(augurel[2].as<Item::Toggle>()->alertToPresent);
    EXPECT_EQ(augurel[2].as<Item::Toggle>()->alertToPresent->title, "Action successful");

    const auto mercanta = children(find(tools, "Mercanta"));
    const auto& group = *mercanta.front().as<Item::RadioGroup>();
    // titles takes items, so each row appearance is wrapped in a text item just to read its title.
    // "Production" has index 0 and the tags follow in their order, which makes "qa" 1 and "beta"
    // 2.
    EXPECT_EQ(titles({Item::text(group.itemsUI[0]), Item::text(group.itemsUI[1]), Item::text(group.itemsUI[2])}),
              (std::vector<std::string>{"Production", "qa", "beta"}));
    EXPECT_EQ(group.selectedIndex(), 0);
    const auto chooseBeta = group.select(2);
    const auto* chosen = dynamic_cast<const SM::RemoteContents::UpdateEndpoint*>(chooseBeta.dispatched());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->endpoint, Mivell::SecretMenuState::MercantaEndpoint::development("beta"));
    // There are three rows, so valid indexes run from 0 to 2. An index past the end, such as 9,
    // chooses production instead of reading beyond the tags.
    const auto chooseGone = group.select(9);
    const auto* fallback = dynamic_cast<const SM::RemoteContents::UpdateEndpoint*>(chooseGone.dispatched());
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->endpoint, Mivell::SecretMenuState::MercantaEndpoint::production());

    // Works the other way round from select: the stored tag "beta" is looked up among the
    // configured tags and must come back as index 2.
    AppState tagged;
    tagged.mivell.secretMenu().mercantaEndpoint = Mivell::SecretMenuState::MercantaEndpoint::development("beta");
    tagged.mivell.secretMenu().customBackendURL = Foundation::URL::string("https://custom.example.test");
    auto taggedStore = makeStore(tagged);
    const auto taggedTools = children(find(staffItems(*taggedStore), "Quillferner"));
    EXPECT_EQ(children(find(taggedTools, "Mercanta")).front().as<Item::RadioGroup>()->selectedIndex(), 2);
    EXPECT_EQ(children(find(taggedTools, "Augurel"))[2].ui().subtitleProvider(), "https://custom.example.test");
}

// The row needs at least one tracker and no undefined consent. Accepted and denied both count as
// decided; whether the row is enabled depends on the user info and not on the consents.
TEST_F(SecretMenuItemTree, DataSharingRowOnlyOnceEveryConsentIsDecided) {
    using Object = Foundation::AnyJSON::Object;
    struct Case {
        const char* name;
        std::vector<Mivell::TrackingConsentState::TrackerConsent> consents;
        Object userInfo;
        std::optional<bool> enabled; // none: no row
    };
    // "analytics.qfx" is one key with a dot in it, not a path through nested objects. Only a false
    // under this key turns the row off; a false for another tracker, or no settings at all, leaves
    // it on.
    const Object optedOut{{"privacy_settings", Foundation::AnyJSON(Object{{"analytics.qfx", false}})}};
    const Object otherTracker{{"privacy_settings", Foundation::AnyJSON(Object{{"ads.x", false}})}};
    using Consent = Mivell::TrackingConsentState::TrackerConsent;
    for (const auto& c : std::initializer_list<Case>{{"no tracker", {}, {}, std::nullopt},
                                                      {"undecided tracker", {Consent::accepted, Consent::undefined}, {}, std::nullopt},
                                                      {"decided, no settings", {Consent::accepted, Consent::denied}, {}, true},
                                                      {"decided, settings without analytics", {Consent::denied}, otherTracker, true},
                                                      {"opted out", {Consent::denied}, optedOut, false}}) {
        AppState state;
        for (const auto& consent : c.consents)
            state.mivell.legal().trackingConsent.trackers.push_back({{}, {}, consent});
        // The hook outlives this pass of the loop, so it keeps its own copy of the user info
        // instead of a reference to the case.
        manager->services->trackingUserInfo = [info = c.userInfo] { return Foundation::AnyJSON(info); };
        auto store = makeStore(state);
        const auto universal = children(find(staffItems(*store), "Universal"));
        // Universal has three rows of its own here: the IDs, the support e-mail and the privacy
        // request. A fourth one, at index 3, is the data sharing row.
        const bool present = titles(universal).size() == 4;
        EXPECT_EQ(present, c.enabled.has_value()) << c.name;
        // Index 3 is read only if the row is there, so a missing row shows up as a failed
        // expectation and not as a read past the end.
        if (present && c.enabled) {
            EXPECT_EQ(universal[3].as<Item::Action>()->isEnabled, *c.enabled) << c.name;
        }
    }
}

// Follows the visibility flag through a failed opening, a successful one, a close and a failed
// access check. The flag is the only trigger, so it must go back to false after a failure, or
// setting it to true again would be no change.
TEST_F(SecretMenuItemTree, OpeningShowsTheMenuAndAFailedOpeningCanBeRetried) {
    struct Shown {
        AccessLevel level;
        std::string title;
        std::size_t rows;
    };
    // The callbacks below are kept by the manager and the store, so they share ownership of what
    // they record instead of referring to locals of the test.
    auto shown = std::make_shared<std::vector<Shown>>();
    auto hides = std::make_shared<std::atomic<int>>(0);
    manager->services->hideMenu = [hides] { ++*hides; };
    // The second argument installs the observer for the visibility flag. Without it the flag would
    // change in the state, but nothing would open or close the menu.
    auto store = makeStore(AppState(), true);
    auto flags = std::make_shared<std::vector<bool>>();
    // Listeners may be called for changes elsewhere in the state, so only a real change of this
    // flag is recorded.
    store->addStateListener([flags](const AppState& before, const AppState& after) {
        if (before.mivell.secretMenu().isShowingSecretMenu != after.mivell.secretMenu().isShowingSecretMenu)
            flags->push_back(after.mivell.secretMenu().isShowingSecretMenu);
    });

    // Nothing to present on: the flag goes back, so the next activation is a change.
    store->dispatch(SM::SetSecretMenuVisibility(true));
    // The observer does its work after the dispatch, so the test pumps the main loop until the
    // results appear. The failed opening also calls hideMenu once.
    ASSERT_TRUE(pumpUntil([&] { return *flags == std::vector<bool>{true, false} && hides->load() == 1; }));

    // From here on there is something to present on. Calling items() builds the list as the real
    // menu would, and only its number of rows is kept.
    manager->services->showMenu = [shown](AccessLevel level, const std::string& title, std::function<ItemList()> items) {
        shown->push_back({level, title, items().size()});
    };
    store->dispatch(SM::SetSecretMenuVisibility(true));
    ASSERT_TRUE(pumpUntil([&] { return shown->size() == 1; }));
    EXPECT_EQ(shown->front().level, AccessLevel::quillferner);
    EXPECT_EQ(shown->front().title, "4.5.6 - 321 - Zave");
    EXPECT_EQ(shown->front().rows, staffTop.size());
    // Opening again while open changes nothing.
    ASSERT_TRUE(settled(store->dispatch(SM::SetSecretMenuVisibility(true))));
    store->dispatch(SM::SetSecretMenuVisibility(false));
    // Two calls by now: one from the failed opening and one from this close.
    ASSERT_TRUE(pumpUntil([&] { return hides->load() == 2; }));
    EXPECT_EQ(*flags, (std::vector<bool>{true, false, true, false}));

    // A failed access check also clears the flag.
    manager->services->delegate.isProduction = true;
    ASSERT_TRUE(settled(store->dispatch(SM::UpdateStateAtPathWithValue<Mivell::Models::AppSetup::Status>(
        [](Mivell::InternalMivellState& s) -> Mivell::Models::AppSetup::Status& { return s.appSetup().mivellStatuses.remoteConfiguration; },
        [](const auto&) { return Mivell::Models::AppSetup::Status::ready(); }))));
    manager->services->trackingAuthorizationStatus = [] { return Hestora::IDFAAuthorizationStatus::notDetermined; };
    manager->services->requestTrackingPermissions = [](const auto&) -> tl::expected<void, Foundation::Error> {
        return tl::unexpected(Foundation::Error("Test", 3, "no answer"));
    };
    store->dispatch(SM::SetSecretMenuVisibility(true));
    // Three openings make six flag changes, and hideMenu has run for the first failure, the close
    // and this failure. The menu itself was shown only once.
    ASSERT_TRUE(pumpUntil([&] { return flags->size() == 6 && hides->load() == 3; }));
    EXPECT_EQ(*flags, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(shown->size(), 1u);
}

// Each service is put on its own line behind a tab. Line breaks stand only between entries, so
// there is none at the end, and an empty list gives an empty text instead of a placeholder.
TEST_F(SecretMenuItemTree, TrackingServicesAreListedOnePerLine) {
    struct Case {
        std::vector<Mivell::TrackingServiceKind> kinds;
        const char* text;
    };
    for (const auto& c : std::initializer_list<Case>{
             {{}, ""},
             {{Mivell::TrackingServiceKind::consoleLogger(), Mivell::TrackingServiceKind::notificationLogger()},
              "\tconsole\n\tnotificationLogger"}}) {
        manager->services->trackingServices = c.kinds;
        auto store = makeStore();
        const auto tools = children(find(staffItems(*store), "Quillferner"));
        const auto analytics = children(find(tools, "Analytics"));
        EXPECT_EQ(titles(analytics), (std::vector<std::string>{"Tracking services", "Crash app", "Notification/Console Logger"}));
        EXPECT_EQ(analytics.front().ui().subtitleProvider(), c.text);
    }
}

// Leaving the experiments menu asks for a restart only if the state says that a segment was
// changed; the pass with false proves that a plain visit stays silent.
TEST_F(SecretMenuItemTree, LeavingTheExperimentsAfterAChangeAsksForARestart) {
    for (bool changed : {false, true}) {
        AppState state;
        state.mivell.secretMenu().experimentsChanged = changed;
        services().reset(true);
        auto store = makeStore(state);
        setUpUser(*store, true);
        const auto tools = children(find(staffItems(*store), "Quillferner"));
        // Refers into tools, which therefore has to be a named list that lives to the end of this
        // pass.
        const auto& menu = *find(tools, "Experiments").as<Item::Menu>();
        ASSERT_TRUE(menu.onLeaveView.onMovingOut && menu.onLeaveView.onDismiss);
        EXPECT_FALSE(menu.onLeaveView.onMovingIn);
        // The alert desk belongs to the fixture and is not emptied between the two passes, so the
        // expectation is relative to this count.
        const auto before = alerts->shown().size();
        ASSERT_TRUE(settled(store->dispatch(SM::Execute(*menu.onLeaveView.onMovingOut))));
        ASSERT_EQ(alerts->shown().size(), before + (changed ? 1 : 0)) << changed;
        if (!changed) continue;
        const auto alert = alerts->shown().back();
        EXPECT_EQ(alert.title, "You modified experiments");
        EXPECT_EQ(alert.message, "You made some changes to the experiments segments.\nYou need to restart the app.");
        EXPECT_TRUE(alert.actions.empty());
        // The alert has no ordinary actions, as checked just above, so press finds "Crash" as the
        // dismiss action. Its handler ends in the stopProgram hook, which records the message and
        // lets the test go on.
        AlertDesk::press(alert, "Crash");
        ASSERT_TRUE(pumpUntil([&] { return stops->size() == 1; }));
        EXPECT_EQ(stops->front(), "Crash the app from SecretMenu. [REASON]: Forced Experiments");
    }
}

// These texts end up behind "[REASON]: " in the message passed to stopProgram, as the test above
// shows for the experiments. A custom reason is passed through as it is.
TEST(SecretMenuCrashReason, EachReasonNamesItself) {
    using Reason = SM::Shared::CrashApp::Reason;
    using Case = Reason::Case;
    const std::pair<Reason, const char*> cases[] = {{Reason::custom("by hand"), "by hand"},
                                                    {Reason::of(Case::analytics), "TvConsole - Tavlo Logging"},
                                                    {Reason::of(Case::changeBackend), "Change Backend Endpoint"},
                                                    {Reason::of(Case::changeMercantaDevDeployment), "Change Mercanta Dev Deployment"},
                                                    {Reason::of(Case::clearStovra), "Cleared Stovra"},
                                                    {Reason::of(Case::forceExperiments), "Forced Experiments"},
                                                    {Reason::of(Case::undefined), "Not Specified"}};
    for (const auto& [reason, text] : cases) EXPECT_EQ(reason.text(), text);
}

// A user who was never set up must give a valid answer, the universal level, and not an error.
// With the authorization still undetermined, the check asks for the tracking permission, and
// exactly once.
TEST_F(SecretMenuItemTree, ABackendUserNeverSetIsNoMemberOfStaff) {
    manager->services->delegate.isProduction = true;
    int asked = 0;
    manager->services->trackingAuthorizationStatus = [] { return Hestora::IDFAAuthorizationStatus::notDetermined; };
    manager->services->requestTrackingPermissions = [&](const auto&) -> tl::expected<void, Foundation::Error> {
        ++asked;
        // An empty expected<void> means success, so the permission request itself does not make
        // the check fail.
        return {};
    };
    auto store = makeStore(readyState());
    auto level = settled(store->dispatch(SM::FetchAccessLevel()));
    ASSERT_TRUE(level);
    EXPECT_EQ(*level, AccessLevel::universal);
    EXPECT_EQ(asked, 1);
}
