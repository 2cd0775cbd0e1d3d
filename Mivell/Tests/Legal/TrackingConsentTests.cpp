/*
 * Exercises tracking consent from plain list operations up to actions dispatched to a store.
 * Registration turns saved settings into one consent per tracker and runs the callbacks of the
 * decided ones; a save changes consents, runs callbacks, merges the result into the client's user
 * info and reports an event. The fixture's manager holds a recording client, and the store is
 * built on that manager, so a case that needs a fresh client replaces the manager before it makes
 * the store. Dispatches go through settled() before their effects are checked. Choices also
 * persist outside the store, which is why some cases run in a sandbox of their own.
 */
#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"
#include "Mivell/Tests/Legal/LegalTestSupport.hpp"
#include "Platform/AnalyticsKit/Analytics.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace LegalTests;
namespace TC = Mivell::Legal::TrackingConsent;
using State = Mivell::TrackingConsentState;
using Category = State::TrackerCategory;
using Consent = State::TrackerConsent;
using Strategy = TC::RegisterTrackers::StrategyWhenAddingNewTrackers;
using Json = Mornel::JSONValue;

namespace {

// Title, description and retention are fixed fillers, so two infos with the same id and category
// are equal and a test has to change a field by hand to tell them apart.
State::TrackerInfo info(std::string id, Category category) { return {std::move(id), "T", category, "d", "r"}; }
State::Tracker tracker(std::string id, Category category, Consent consent) { return {info(std::move(id), category), {}, consent}; }

// Holds one tracker of each consent, with the profiling one between the two analytics ones. An
// operation on a category has to step over an entry, and a change of order shows up.
const State::Trackers sample{tracker("analytics.a", Category::analytics, Consent::undefined),
                             tracker("profiling.p", Category::profiling, Consent::denied),
                             tracker("analytics.b", Category::analytics, Consent::accepted)};

std::vector<Consent> consents(const State::Trackers& list) {
    std::vector<Consent> result;
    for (const auto& t : list) result.push_back(t.consent);
    return result;
}

// The app's two trackers: its own event tracking switches the client's
// profiling consent, the outside kit's analytics its collection switch.
std::vector<TC::TrackerToRegister> appTrackers(const std::shared_ptr<LegalTavlo>& tavlo) {
    // The first callback holds the shared pointer and so keeps the client alive as long as the
    // tracker is registered. Profiling comes first and analytics second, the order in which the
    // tests list the expected consents.
    return {{info("profiling.qfx", Category::profiling), [tavlo](bool on) { tavlo->setProfilingTrackingConsent(on); }},
            {info("analytics.firebase", Category::analytics),
             [](bool on) { AnalyticsKit::Analytics::setAnalyticsCollectionEnabled(on); }}};
}

// Puts the settings under the member of the user info that registration reads and a save writes.
Tavlo::TavloDictionary savedSettings(const Json::Object& settings) {
    return {{"privacy_settings", Tavlo::TavloValue(Json(settings))}};
}

class TrackingConsent : public testing::Test {
protected:
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    // Goes through manager on each call, so it gives the new client once a case has replaced the
    // manager. Do not keep the reference across such a replacement.
    LegalTavlo& tavlo() { return *manager->recording; }
    const State& consentState(const Store& store) { return store.getState()->mivell.legal().trackingConsent; }
};

} // namespace

TEST(TrackerList, OperationsKeepTheOrder) {
    EXPECT_EQ(TC::savedPrivacySettings({}), (std::map<std::string, bool>{}));
    EXPECT_EQ(Mivell::TrackerList::trackers(sample, Category::analytics),
              (State::Trackers{sample[0], sample[2]}));
    // analytics.a goes from undefined to accepted, analytics.b is accepted already, and the
    // profiling tracker keeps its denial.
    EXPECT_EQ(consents(Mivell::TrackerList::settingConsent(sample, true, Category::analytics)),
              (std::vector{Consent::accepted, Consent::denied, Consent::accepted}));
    EXPECT_EQ(consents(Mivell::TrackerList::settingConsent(sample, false, std::string("analytics.b"))),
              (std::vector{Consent::undefined, Consent::denied, Consent::denied}));
    EXPECT_EQ(Mivell::TrackerList::settingConsent(sample, true, std::string("nobody")), sample);
    // Undefined and denied both flatten to false, so the map cannot tell an undecided tracker from
    // a refused one.
    EXPECT_EQ(Mivell::TrackerList::enabledByTrackerID(sample),
              (std::map<std::string, bool>{{"analytics.a", false}, {"profiling.p", false}, {"analytics.b", true}}));
    EXPECT_TRUE(Mivell::TrackerList::hasAcceptedTracker(sample));
    EXPECT_EQ(Mivell::TrackerList::firstIndex(sample, "analytics.b"), 2u);

    // setTracker works by id: an unknown id is appended, so three entries become four, while a
    // known id is replaced where it stands, so profiling.p is still at index 1 afterwards.
    auto list = sample;
    Mivell::TrackerList::setTracker(list, "profiling.p", std::nullopt);
    EXPECT_EQ(list, sample) << "writing none changes nothing";
    Mivell::TrackerList::setTracker(list, "profiling.new", tracker("profiling.new", Category::profiling, Consent::accepted));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back().info.id, "profiling.new");
    Mivell::TrackerList::setTracker(list, "profiling.p", tracker("profiling.p", Category::profiling, Consent::accepted));
    EXPECT_EQ(list[1].consent, Consent::accepted);
}

TEST(TrackingConsentStateValue, DecisionsAndEquality) {
    struct Case {
        const char* name;
        State::Trackers trackers;
        bool allDecided, anyAccepted;
    };
    // With no trackers the consents count as undecided, although a plain check that no tracker is
    // undefined would say the opposite. One accepted tracker is enough for the second flag, even
    // beside an undecided one.
    const Case cases[] = {
        {"none registered", {}, false, false},
        {"one undecided", sample, false, true},
        {"all denied", {tracker("a", Category::analytics, Consent::denied)}, true, false},
        {"all decided", {tracker("a", Category::analytics, Consent::denied), tracker("b", Category::profiling, Consent::accepted)},
         true, true},
    };
    for (const auto& c : cases) {
        State state;
        state.trackers = c.trackers;
        EXPECT_EQ(state.allConsentsDecided(), c.allDecided) << c.name;
        EXPECT_EQ(Mivell::TrackerList::hasAcceptedTracker(c.trackers), c.anyAccepted) << c.name;
    }

    // Equality looks at info and consent but not at the callback, so two states that differ just
    // in their callbacks compare equal.
    auto withCallback = tracker("a", Category::analytics, Consent::accepted);
    withCallback.behaviour.callback = [](bool) {};
    EXPECT_EQ(withCallback, tracker("a", Category::analytics, Consent::accepted)) << "behaviours take no part";
    auto otherRetention = tracker("a", Category::analytics, Consent::accepted);
    otherRetention.info.retention = "forever";
    EXPECT_NE(otherRetention, tracker("a", Category::analytics, Consent::accepted));

    // Unknown raw values give an empty result instead of some default. Categories are JSON
    // strings, hence the quotes inside the raw literal; consents are numbers, where 2 is accepted
    // and 3 is no consent.
    EXPECT_FALSE(Foundation::JSONDecoder().decode<Category>(std::string_view(R"("technical")")));
    EXPECT_EQ(*Foundation::JSONDecoder().decode<Category>(std::string_view(R"("profiling")")), Category::profiling);
    EXPECT_FALSE(Foundation::JSONDecoder().decode<Consent>(std::string_view("3")));
    EXPECT_EQ(*Foundation::JSONDecoder().decode<Consent>(std::string_view("2")), Consent::accepted);
}

TEST(TrackingConsentRoutes, RawValuesAreTheTwoRouteTexts) {
    // The raw text carries the type name as a prefix, and the bare word "banner" is refused. These
    // are the same texts that the recorded hides are compared with further down.
    EXPECT_EQ(Mivell::toString(Mivell::TrackingConsentScreen::banner), "TrackingConsentScreen.banner");
    EXPECT_EQ(Mivell::trackingConsentScreenFromString("TrackingConsentScreen.settings"), Mivell::TrackingConsentScreen::settings);
    EXPECT_EQ(Mivell::trackingConsentScreenFromString("banner"), std::nullopt);
}

// Which consents registration gives, and which services it switches, from what
// the client keeps.
TEST_F(TrackingConsent, RegistrationFollowsTheSavedSettingsAndAppliesTheDecidedOnes) {
    struct Case {
        const char* name;
        std::optional<Json::Object> saved; // none: nothing stored
        Strategy strategy;
        std::vector<Consent> expected;     // in-house profiling, outside analytics
        std::vector<std::pair<std::string, bool>> tavloCalls;
        std::optional<bool> kitCollecting; // none: the kit never asked
    };
    const auto ask = Strategy::askInsteadOfFallbackingToDeny, deny = Strategy::neverAskAndFallbackToDeny;
    // The deny fallback applies once something usable has been saved. With {"profiling.qfx": true}
    // stored, the analytics tracker is new: asking leaves it undefined and its callback is not
    // run, while denying sets it to denied and switches the kit off. With nothing stored, or with
    // a value that is not a boolean, both trackers stay undefined even under the deny strategy,
    // and no callback runs.
    const Case cases[] = {
        {"first launch", std::nullopt, ask, {Consent::undefined, Consent::undefined}, {}, std::nullopt},
        {"first launch, fallback to deny", std::nullopt, deny, {Consent::undefined, Consent::undefined}, {}, std::nullopt},
        {"both saved", Json::Object{{"profiling.qfx", true}, {"analytics.firebase", false}}, ask,
         {Consent::accepted, Consent::denied}, {{"profiling", true}}, false},
        {"new tracker asked", Json::Object{{"profiling.qfx", true}}, ask, {Consent::accepted, Consent::undefined},
         {{"profiling", true}}, std::nullopt},
        {"new tracker denied", Json::Object{{"profiling.qfx", true}}, deny, {Consent::accepted, Consent::denied},
         {{"profiling", true}}, false},
        {"an accepted tracker that is not registered does not count", Json::Object{{"analytics.flurry", true}, {"profiling.qfx", false}}, ask,
         {Consent::denied, Consent::undefined}, {{"profiling", false}}, std::nullopt},
        {"settings of another shape count as none", Json::Object{{"profiling.qfx", "yes"}}, deny,
         {Consent::undefined, Consent::undefined}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The kit's settings file is checked for existence below, so a file left by an earlier
        // case would break the cases that expect none. The sandbox comes before the new manager
        // and store for the same reason.
        TestSupport::TemporarySandbox sandbox;
        manager = std::make_shared<TestManager>();
        auto store = makeStore(manager);
        const Tavlo::TavloDictionary userInfo = c.saved ? savedSettings(*c.saved) : Tavlo::TavloDictionary{};
        // This inner action is handed the user info directly, so a case can supply a saved value
        // without storing it first. The restart test uses RegisterTrackers, which gets the
        // settings from the client.
        ASSERT_TRUE(settled(store->dispatch(TC::RegisterTrackers::_RegisterTrackers(appTrackers(manager->recording), userInfo,
                                                                                   c.strategy))));
        EXPECT_EQ(consents(consentState(*store).trackers), c.expected);
        EXPECT_EQ(tavlo().consentCalls, c.tavloCalls);
        // Collection reads as off both when the kit was told false and when it was never told. The
        // settings file separates the two, since it exists only after the switch was used.
        EXPECT_EQ(std::filesystem::exists(AnalyticsKit::Analytics::settingsPath()), c.kitCollecting.has_value());
        EXPECT_EQ(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled(), c.kitCollecting.value_or(false));
    }

    // A category with an accepted tracker takes in a new one without asking.
    TC::RegisterTrackers::_RegisterTrackers join(
        {{info("analytics.flurry", Category::analytics), {}}, {info("analytics.firebase", Category::analytics), {}},
         {info("profiling.p", Category::profiling), {}}},
        {}, Strategy::neverAskAndFallbackToDeny);
    // analytics.flurry is accepted and registered, so analytics.firebase, absent from the saved
    // map, joins as accepted despite the deny strategy. profiling.p has no accepted tracker in its
    // category and falls back to denied. In the table above, an accepted analytics.flurry that was
    // not registered had no such effect.
    EXPECT_EQ(consents(join.registeredTrackers({{"analytics.flurry", true}})),
              (std::vector{Consent::accepted, Consent::accepted, Consent::denied}));
}

TEST_F(TrackingConsent, ASavedChoiceSurvivesARestart) {
    {
        auto store = makeStore(manager);
        ASSERT_TRUE(settled(store->dispatch(TC::RegisterTrackers(appTrackers(manager->recording), Strategy::askInsteadOfFallbackingToDeny))));
        EXPECT_EQ(consents(consentState(*store).trackers), (std::vector{Consent::undefined, Consent::undefined}));
        EXPECT_FALSE(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled()) << "off until the user decides";
        // The choice names one tracker, so the other stays undefined in the state for the rest of
        // this session, although the stored settings get false for it.
        ASSERT_TRUE(settled(store->dispatch(TC::SavePreferences(TC::TrackersToEnable::custom({{"profiling.qfx", true}})))));
        EXPECT_EQ(consents(consentState(*store).trackers), (std::vector{Consent::accepted, Consent::undefined}));
    }
    // A new process: a new client reading what the last one stored, a new store.
    auto restarted = std::make_shared<TestManager>();
    EXPECT_EQ(restarted->recording->storedPrivacySettings(),
              Json(Json::Object{{"profiling.qfx", true}, {"analytics.firebase", false}}))
        << "an undecided tracker is stored as denied";
    auto store = makeStore(restarted);
    ASSERT_TRUE(settled(store->dispatch(TC::RegisterTrackers(appTrackers(restarted->recording), Strategy::askInsteadOfFallbackingToDeny))));
    // The stored false now reads as a decision: the analytics tracker that was undefined before
    // the restart comes back denied, and the user would not be asked about it again.
    EXPECT_EQ(consents(consentState(*store).trackers), (std::vector{Consent::accepted, Consent::denied}));
    // The new client starts with an empty record, so this one call comes from registration
    // applying the saved choice, not from the earlier save.
    EXPECT_EQ(restarted->recording->consentCalls, (std::vector<std::pair<std::string, bool>>{{"profiling", true}}));
    EXPECT_FALSE(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled());
    EXPECT_TRUE(consentState(*store).allConsentsDecided());
}

namespace {

// Three registered trackers whose behaviours record what they were told.
struct Registered {
    // The mutex and the list are shared with the callbacks, which may outlive this object or run
    // on another thread.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::pair<std::string, bool>>> calls = std::make_shared<std::vector<std::pair<std::string, bool>>>();

    // Takes the first consents.size() of the three fixed trackers, so one consent gives just
    // profiling.qfx. More than three would read past the arrays. The parameter hides the free
    // function of the same name in here.
    State::Trackers trackers(std::vector<Consent> consents) const {
        const char* ids[] = {"profiling.qfx", "analytics.firebase", "profiling.adjust"};
        const Category categories[] = {Category::profiling, Category::analytics, Category::profiling};
        State::Trackers list;
        for (std::size_t i = 0; i < consents.size(); ++i) {
            std::string id = ids[i];
            // The init captures copy the two shared pointers. Capturing this instead would tie the
            // callback to the lifetime of the Registered object.
            list.push_back({info(id, categories[i]), {[id, mutex = mutex, calls = calls](bool on) {
                                std::lock_guard lock(*mutex);
                                calls->emplace_back(id, on);
                            }},
                            consents[i]});
        }
        return list;
    }
    // Returns a copy made under the lock, so the caller can compare it while callbacks may still
    // be adding entries.
    std::vector<std::pair<std::string, bool>> seen() const {
        std::lock_guard lock(*mutex);
        return *calls;
    }
};

// Builds the state as it stands after registration without dispatching anything, so no behaviour
// has run and the records start empty. With noticeLoaded false the privacy notice keeps its
// initial value, as before it has arrived.
TestState withTrackers(State::Trackers trackers, bool noticeLoaded = true) {
    TestState state;
    state.mivell.legal().trackingConsent.trackers = std::move(trackers);
    if (noticeLoaded) state.mivell.legal().privacyNotice = notice("5", "5", false);
    return state;
}

} // namespace

TEST_F(TrackingConsent, ASaveThatChangesNothingDoesNothing) {
    struct Case {
        const char* name;
        std::vector<Consent> before;
        TC::TrackersToEnable choice;
    };
    // Each choice leads back to the consents it started from. In the custom case an undecided
    // tracker is present, but the choice names none of the registered ones, so it is neither
    // decided nor stored as denied.
    const Case cases[] = {
        {"accept all, all accepted", {Consent::accepted, Consent::accepted}, TC::TrackersToEnable::acceptAll()},
        {"custom naming no registered tracker", {Consent::undefined, Consent::denied},
         TC::TrackersToEnable::custom({{"profiling.other", true}})},
        {"deny all, all denied", {Consent::denied, Consent::denied}, TC::TrackersToEnable::denyAll()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager = std::make_shared<TestManager>();
        Registered registered;
        auto store = makeStore(manager, withTrackers(registered.trackers(c.before)));
        ASSERT_TRUE(settled(store->dispatch(TC::SavePreferences(c.choice))));
        EXPECT_EQ(consents(consentState(*store).trackers), c.before);
        EXPECT_TRUE(registered.seen().empty());
        EXPECT_EQ(tavlo().userInfoUpdates, 0);
        EXPECT_TRUE(tavlo().userActions.empty());
    }
}

TEST_F(TrackingConsent, ASaveRunsEveryBehaviourStoresMergedSettingsAndReportsThem) {
    // Neither entry belongs to a tracker registered below, so both have to come through the merge
    // unchanged.
    tavlo().updateUserInfo(savedSettings({{"analytics.flurry", true}, {"analytics.qfx", false}}));
    tavlo().userInfoUpdates = 0;
    Registered registered;
    auto store = makeStore(manager, withTrackers(registered.trackers({Consent::denied, Consent::accepted, Consent::denied})));
    ASSERT_TRUE(settled(store->dispatch(TC::SavePreferences(TC::TrackersToEnable::denyAll()))));

    // Just analytics.firebase changes, from accepted to denied, yet the two trackers that were
    // denied already are told again as well, in list order. One change is enough to run every
    // behaviour.
    EXPECT_EQ(registered.seen(), (std::vector<std::pair<std::string, bool>>{
                                     {"profiling.qfx", false}, {"analytics.firebase", false}, {"profiling.adjust", false}}));
    EXPECT_EQ(tavlo().storedPrivacySettings(),
              Json(Json::Object{{"analytics.flurry", true}, {"analytics.qfx", false}, {"profiling.qfx", false},
                                {"analytics.firebase", false}, {"profiling.adjust", false}}))
        << "entries of trackers no longer registered stay";
    ASSERT_EQ(tavlo().userActions.size(), 1u);
    const auto& [name, data] = tavlo().userActions[0];
    EXPECT_EQ(name, "privacy_settings_updated");
    // The event carries the three registered trackers, not the five merged entries that were
    // stored.
    EXPECT_EQ(data.at("privacy_settings"),
              Tavlo::TavloValue(Tavlo::TavloDictionary{{"profiling.qfx", false}, {"analytics.firebase", false}, {"profiling.adjust", false}}));
    EXPECT_EQ(data.at("privacy_policy_url"), Tavlo::TavloValue("https://legal.test/privacy"));
}

TEST_F(TrackingConsent, ASaveBeforeTheNoticeArrivedReportsNoAddress) {
    Registered registered;
    auto store = makeStore(manager, withTrackers(registered.trackers({Consent::undefined}), false));
    ASSERT_TRUE(settled(store->dispatch(TC::SavePreferences(TC::TrackersToEnable::acceptAll()))));
    ASSERT_EQ(tavlo().userActions.size(), 1u);
    // Without a notice the member is left out altogether, not sent empty, and the settings are
    // still reported.
    EXPECT_EQ(tavlo().userActions[0].second.count("privacy_policy_url"), 0u);
    EXPECT_EQ(tavlo().userActions[0].second.count("privacy_settings"), 1u);
}

TEST_F(TrackingConsent, TheFirstPartyAnalyticsToggleKeepsClientAndSettingsInStep) {
    struct Case {
        const char* name;
        std::optional<Tavlo::TavloValue> stored; // the "privacy_settings" member; none: never saved
        bool expected;
    };
    // A missing switch counts as on, so the first toggle turns it off; the one case that toggles
    // to true is a stored false. A value of another shape is treated like nothing saved and
    // replaced by a proper object.
    const Case cases[] = {
        {"never saved", std::nullopt, false},
        {"saved without the switch", Tavlo::TavloValue(Json(Json::Object{{"profiling.qfx", true}})), false},
        {"switched off", Tavlo::TavloValue(Json(Json::Object{{"analytics.qfx", false}})), true},
        {"switched on", Tavlo::TavloValue(Json(Json::Object{{"analytics.qfx", true}})), false},
        {"of another shape", Tavlo::TavloValue("yes"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporarySandbox sandbox;
        manager = std::make_shared<TestManager>();
        if (c.stored) tavlo().updateUserInfo({{"privacy_settings", *c.stored}});
        auto store = makeStore(manager);
        ASSERT_TRUE(settled(store->dispatch(TC::ToggleFirstPartyAnalytics())));
        EXPECT_EQ(tavlo().consentCalls, (std::vector<std::pair<std::string, bool>>{{"analytics", c.expected}}));
        const auto stored = tavlo().storedPrivacySettings();
        ASSERT_TRUE(stored.objectValue());
        EXPECT_EQ(stored.objectValue()->at("analytics.qfx"), Json(c.expected));
        // Reads the client's own record straight from the user defaults, so a switch that was
        // changed in memory but not persisted would fail here.
        auto kept = Stovra::KVStorage(Foundation::UserDefaults::standard())
                        .get(Tavlo::TrackingConsentManager::consentKey, Foundation::JSONDecoder());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->analytics, c.expected) << "the client's stored consent says the same";
    }

    // From nothing saved, the first toggle opts out and the second opts in again.
    manager = std::make_shared<TestManager>();
    auto store = makeStore(manager);
    // Both rounds use the same store and client: the second toggle has to find the false that the
    // first one stored to arrive at true.
    for (bool expected : {false, true}) {
        ASSERT_TRUE(settled(store->dispatch(TC::ToggleFirstPartyAnalytics())));
        EXPECT_EQ(tavlo().storedPrivacySettings().objectValue()->at("analytics.qfx"), Json(expected));
    }
}

TEST_F(TrackingConsent, SaveAndCloseHidesWhatIsOpenThenCallsBackOnTheMainQueue) {
    struct Case {
        const char* name;
        State::Trackers trackers;
        std::set<std::string> failing;
        std::vector<std::string> hides;
        bool succeeds;
    };
    // Which screens to hide follows from the consents before the save. Judged afterwards, the
    // first two cases would look alike, since accepting leaves both fully decided. Undecided or
    // absent trackers mean the banner is still underneath, so settings go first and the banner
    // second. If hiding the settings fails, the banner is not tried and the dispatch fails.
    const Case cases[] = {
        {"first-time flow", {tracker("profiling.qfx", Category::profiling, Consent::undefined)}, {},
         {"TrackingConsentScreen.settings", "TrackingConsentScreen.banner"}, true},
        {"settings opened later", {tracker("profiling.qfx", Category::profiling, Consent::denied)}, {},
         {"TrackingConsentScreen.settings"}, true},
        {"no tracker registered", {}, {}, {"TrackingConsentScreen.settings", "TrackingConsentScreen.banner"}, true},
        {"settings cannot be hidden", {tracker("profiling.qfx", Category::profiling, Consent::undefined)},
         {"TrackingConsentScreen.settings"}, {"TrackingConsentScreen.settings"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager = std::make_shared<TestManager>();
        // Declared before the store, which is given its address, so that it is destroyed after it.
        Hides hides;
        hides.failing = c.failing;
        auto store = makeStore(manager, withTrackers(c.trackers), &hides);
        std::atomic<int> calls{0};
        std::thread::id calledOn;
        // The thread id is written before the counter goes up, so once the wait below sees 1, the
        // id can be read without a race.
        auto result = settled(store->dispatch(TC::UI::SaveAndClose(TC::TrackersToEnable::acceptAll(), [&] {
            calledOn = std::this_thread::get_id();
            ++calls;
        })));
        EXPECT_EQ(result.has_value(), c.succeeds);
        EXPECT_EQ(hides.all(), c.hides);
        if (c.succeeds) {
            EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return calls.load() == 1; }));
            EXPECT_EQ(calledOn, std::this_thread::get_id()) << "the main queue runs on the test's thread here";
        } else {
            // The condition never holds, so the queue is pumped for the whole time given, and a
            // callback queued by mistake would get its chance to run before the count is checked.
            TestSupport::pumpMainQueueUntil([] { return false; }, 0.05);
            EXPECT_EQ(calls.load(), 0);
        }
        // This holds for the failing case too: a screen that cannot be hidden does not undo the
        // save.
        for (const auto& t : consentState(*store).trackers) EXPECT_EQ(t.consent, Consent::accepted) << "saved first";
    }
}

TEST_F(TrackingConsent, ScreenEventsAndTheAcknowledgement) {
    auto store = makeStore(manager);
    const std::pair<Vornic::DispatchablePtr, const char*> events[] = {
        {std::make_shared<TC::Track::BannerOnOpen>(), "privacy_banner_displayed"},
        {std::make_shared<TC::Track::BannerDidTapClose>(), "privacy_banner_closed"},
        {std::make_shared<TC::Track::BannerDidTapAcceptAll>(), "privacy_banner_accept_all"},
        {std::make_shared<TC::Track::BannerDidTapCustomize>(), "privacy_banner_customize"},
        {std::make_shared<TC::Track::SettingsDidSwipeDownToDismiss>(), "privacy_settings_did_swipe_down_to_dismiss"},
        {std::make_shared<TC::Track::SettingsDidTapCancel>(), "privacy_settings_cancel"},
        {std::make_shared<TC::Track::SettingsDidTapConfirm>(), "privacy_settings_done"},
        {std::make_shared<TC::Track::SettingsDidTapAcceptAll>(), "privacy_settings_accept_all"},
        {std::make_shared<TC::Track::SettingsDidTapDenyNonEssential>(), "privacy_settings_deny"},
    };
    for (const auto& [action, name] : events) {
        // The client is shared by the whole loop, so its record is emptied to let each comparison
        // see one event, which must carry no data.
        tavlo().userActions.clear();
        ASSERT_TRUE(settled(store->dispatch(action)));
        EXPECT_EQ(tavlo().userActions, (std::vector<std::pair<std::string, Tavlo::TavloDictionary>>{{name, {}}})) << name;
    }

    ASSERT_TRUE(settled(store->dispatch(TC::UI::HasShownPPAck())));
    // Keeps a copy of the whole legal state, so the second dispatch is checked to leave every
    // compared part as it was, not just the flag.
    const auto once = store->getState()->mivell.legal();
    EXPECT_TRUE(once.trackingConsent.hasShownPPAckInCurrentSession);
    ASSERT_TRUE(settled(store->dispatch(TC::UI::HasShownPPAck())));
    EXPECT_EQ(store->getState()->mivell.legal(), once);
}
