// The consent asked over the tab bar of a new user: the banner, the privacy
// settings with one category refused, and what each of the app's two trackers
// does with the choice; then the same settings again from the profile.
#include "App/Application/DependenciesContainer.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Banner/TrackingConsentBannerVC.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Banner/TrackingConsentBannerView.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Cells/ExpandableCell.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Settings/TrackingConsentSettingsVC.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Settings/TrackingConsentSettingsView.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"
#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Platform/AnalyticsKit/Analytics.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"
#include "Tavlo/Sources/Core/TrackingConsent/TrackingConsentManager.hpp"
#include "Tools/TestSupport/ChildTest.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

using Roads::LaunchedApp;

namespace {

using Consent = Mivell::TrackingConsentState::TrackerConsent;
using TrackerInfo = Mivell::TrackingConsentState::TrackerInfo;

// The ids of the app's two trackers (their texts are read once the app's bundle is set).
std::string inHouse() { return TrackerInfo::inHouseProfiling("Zave").id; }
std::string outsideKit() { return TrackerInfo::firebaseAnalytics().id; }

// Goes from the launched app's store to the in-house tracking object behind the framework's
// manager. The result is null when there is no container or when the manager is not the concrete
// MivellManagerImpl, so callers check it. The store itself is used without a check, so call this
// only after launch().
std::shared_ptr<Tavlo::TavloManager> tavloOf(const LaunchedApp& app) {
    auto container = app.delegate->store->dependencies();
    auto manager = container ? std::dynamic_pointer_cast<Mivell::MivellManagerImpl>(container->mivellManager()) : nullptr;
    return manager ? manager->tavlo() : nullptr;
}

// The consents as the state holds them, by tracker id.
std::map<std::string, Consent> consents(const LaunchedApp& app) {
    // Keyed by id, so the comparisons in the test do not depend on the order in which the state
    // lists its trackers.
    std::map<std::string, Consent> out;
    for (const auto& tracker : app.state()->mivell.legal().trackingConsent.trackers) out[tracker.info.id] = tracker.consent;
    return out;
}

// The privacy settings the in-house tracking keeps in its user info.
std::map<std::string, bool> storedPrivacySettings(const LaunchedApp& app) {
    // Without a tracking object the result is an empty map, so a comparison with the two expected
    // entries fails with a readable message instead of a crash.
    auto tavlo = tavloOf(app);
    return tavlo ? Mivell::Legal::TrackingConsent::savedPrivacySettings(tavlo->userInfoTavloValue()) : std::map<std::string, bool>{};
}

// The in-house tracking's own consents, as it stored them.
std::optional<Tavlo::TrackingConsentManager::TrackingConsent> inHouseConsent() {
    // Reads the value back from the standard user defaults rather than asking the tracking object,
    // so the test sees what was really written there.
    Stovra::KVStorage storage(Foundation::UserDefaults::standard());
    return storage.get(Tavlo::TrackingConsentManager::consentKey, Foundation::JSONDecoder());
}

// The "privacy_settings_updated" events the tracking service accepted.
std::vector<nlohmann::json> privacyUpdates(const LaunchedApp& app) {
    std::vector<nlohmann::json> out;
    for (const auto& text : app.services->trackingEvents()) {
        // With exceptions turned off, text that is not JSON comes back as a discarded value and is
        // passed over. The name is looked for in the whole dumped event, so its depth does not
        // matter, and the quotes around it keep a longer name such as
        // "privacy_settings_updated_twice" from matching.
        auto event = nlohmann::json::parse(text, nullptr, false);
        if (!event.is_discarded() && event.dump().find("\"privacy_settings_updated\"") != std::string::npos)
            out.push_back(std::move(event));
    }
    return out;
}

// The settings row of a category (rows: description, basic, analytics, profiling).
std::shared_ptr<Mivell::ExpandableCell> categoryRow(Mivell::TrackingConsentSettingsVC& settings,
                                                    Mivell::TrackingConsentState::TrackerCategory category) {
    // Only analytics is told apart; whatever else is passed gives row 3, the profiling row. The
    // row numbers follow the order named above, counted from 0, so a row added before them moves
    // both. The result is null when the table gives no cell or one of another type.
    const long index = category == Mivell::TrackingConsentState::TrackerCategory::analytics ? 2 : 3;
    auto table = settings.modellableView()->settingsTable->tableView;
    return std::dynamic_pointer_cast<Mivell::ExpandableCell>(table->cellForRow(UIKit::IndexPath::forRow(index, 0)));
}

// Taps the middle of the view as it lies on the screen, so the view must already be laid out and
// visible there.
void tapView(LaunchedApp& app, const UIKit::UIView& view) {
    app.driver->tap(app.driver->screenCenter(view));
    app.runner->settle();
}

// Turns the category's switch to `on` with a tap, as shown on the screen.
void switchCategory(LaunchedApp& app, Mivell::TrackingConsentState::TrackerCategory category, bool on) {
    // The ASSERT macros need a function that returns void. A failure here leaves this helper only,
    // and the test goes on with its next line.
    auto settings = app.topAs<Mivell::TrackingConsentSettingsVC>();
    ASSERT_NE(settings, nullptr);
    auto row = categoryRow(*settings, category);
    ASSERT_NE(row, nullptr);
    // A tap flips the switch, so it must start at the opposite value: to turn it on it has to be
    // off now. If it were on already, the tap would turn it off and the wait below would run out.
    ASSERT_NE(row->toggle->isOn(), on);
    tapView(app, *row->toggle);
    // The screen and the row are looked up again on each poll, so the answer comes from the cell
    // the table shows now and not from one held since before the tap.
    ASSERT_TRUE(app.untilAdvancing([&] {
        auto shown = app.topAs<Mivell::TrackingConsentSettingsVC>();
        auto now = shown ? categoryRow(*shown, category) : nullptr;
        return now && now->toggle->isOn() == on;
    })) << "the switch of the category follows the tap";
}

// Lets the in-house tracking send what it holds: time passes on the manual clock.
bool untilTracked(LaunchedApp& app, const std::function<bool()>& done) {
    return app.untilAdvancing(done, 1, 10);
}

} // namespace

// --- Parent -------------------------------------------------------------------

TEST(ConsentRoad, TheBannerTheSettingsWithOneCategoryRefusedAndTheTrackersThatFollow) {
    // The DISABLED_ prefix makes GoogleTest skip the child in an ordinary run, so it runs through
    // this call. The string has to match the suite and test name below exactly.
    EXPECT_EQ(TestSupport::runChildTest("ConsentChild.DISABLED_BannerSettingsAndProfile", {}), 0);
}

// --- Child --------------------------------------------------------------------

TEST(ConsentChild, DISABLED_BannerSettingsAndProfile) {
    using Category = Mivell::TrackingConsentState::TrackerCategory;
    LaunchedApp app;
    app.launch();
    const std::string inHouseID = inHouse(), outsideKitID = outsideKit();
    ASSERT_TRUE(app.untilAdvancing([&] { return app.root() == "onboarding"; })) << app.root();
    // Set-up, not the road: the onboarding as its screens leave it.
    app.finishOnboarding();
    ASSERT_TRUE(app.untilAdvancing([&] { return app.root() == "mainTabbar" && app.top() == "legalUpdate"; }))
        << app.root() << " / " << app.top();
    // Comparing whole maps also catches a missing or an extra tracker, which a check of single ids
    // could miss.
    EXPECT_EQ(consents(app), (std::map<std::string, Consent>{{inHouseID, Consent::undefined}, {outsideKitID, Consent::undefined}}))
        << "the remote settings ask for consent: both trackers are registered, undecided";
    EXPECT_FALSE(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled()) << "the outside kit collects nothing before the choice";
    app.picture("consent", "privacy-notice-over-the-tab-bar");

    // The notice acknowledged, the banner comes over the tab bar.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("Continue") != nullptr; }));
    ASSERT_TRUE(app.driver->tap("Continue"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "TrackingConsentScreen.banner"; })) << app.top();
    auto banner = app.topAs<Mivell::TrackingConsentBannerVC>();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->presentingViewController(), app.rootAs<MainTabbar>()) << "the banner is over the tab bar";
    // The banner is on top before its presentation has ended; waiting for the end gives a picture
    // of it at rest.
    ASSERT_TRUE(app.untilAdvancing([&] { return !banner->isBeingPresented(); }));
    app.picture("consent", "banner");

    ASSERT_NE(app.driver->findByText("Customize"), nullptr);
    ASSERT_TRUE(app.driver->tap("Customize"));
    // Three things must hold: the settings are on top, their presentation is over and the
    // profiling row exists. The checks that follow use the rows directly, so they rely on this
    // wait.
    ASSERT_TRUE(app.untilAdvancing([&] {
        auto settings = app.topAs<Mivell::TrackingConsentSettingsVC>();
        return settings && !settings->isBeingPresented() && categoryRow(*settings, Category::profiling);
    })) << app.top();
    auto settings = app.topAs<Mivell::TrackingConsentSettingsVC>();
    EXPECT_EQ(settings->presentingViewController(), banner) << "the settings open over the banner";
    EXPECT_FALSE(categoryRow(*settings, Category::analytics)->toggle->isOn());
    EXPECT_FALSE(categoryRow(*settings, Category::profiling)->toggle->isOn());
    app.picture("consent", "privacy-settings");

    // Both switched on, then the analytics refused again.
    switchCategory(app, Category::analytics, true);
    switchCategory(app, Category::profiling, true);
    app.picture("consent", "both-categories-on");
    switchCategory(app, Category::analytics, false);
    app.picture("consent", "analytics-refused");
    // The map is a fresh copy built from the state, so indexing it changes nothing in the app.
    EXPECT_EQ(consents(app)[outsideKitID], Consent::undefined) << "nothing is saved before the confirmation";

    tapView(app, *settings->modellableView()->confirm);
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "mainTabbar"; })) << "both consent screens are gone: " << app.top();
    app.picture("consent", "tab-bar-after-the-choice");

    // One choice is followed through each place that holds it: the app's state, the in-house user
    // info, the outside kit's collection flag, the in-house stored consent and last the event sent
    // to the service. Analytics decides for the outside kit, profiling for the in-house tracking.
    EXPECT_EQ(consents(app), (std::map<std::string, Consent>{{inHouseID, Consent::accepted}, {outsideKitID, Consent::denied}}));
    EXPECT_EQ(storedPrivacySettings(app), (std::map<std::string, bool>{{inHouseID, true}, {outsideKitID, false}}));
    EXPECT_FALSE(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled()) << "the outside kit follows its refused category";
    auto own = inHouseConsent();
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->profiling) << "the in-house tracking follows its accepted category";
    ASSERT_TRUE(untilTracked(app, [&] { return !privacyUpdates(app).empty(); }))
        << "the tracking service received the update";
    {
        const auto updates = privacyUpdates(app);
        // Three switch taps and one confirmation must give a single event. The check is fatal
        // because front() below needs an element.
        ASSERT_EQ(updates.size(), 1u);
        // dump() without an indent writes no spaces, so a key and its value stand together as
        // "id":true and can be searched for as plain text.
        const std::string text = updates.front().dump();
        EXPECT_NE(text.find("\"" + inHouseID + "\":true"), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + outsideKitID + "\":false"), std::string::npos) << text;
    }

    // Back through the profile: the same settings, with the choice kept.
    auto bar = app.rootAs<MainTabbar>();
    ASSERT_TRUE(app.driver->tap("tab.profile"));
    ASSERT_TRUE(app.untilAdvancing([&] { return bar->selectedViewController() == bar->profileViewController(); }));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("profile.list") != nullptr; }));
    // The entry is at the end of the list: scrolled up until it is above the tab bar.
    const auto tabBarTop = app.driver->screenCenter(*app.driver->findByIdentifier("tab.profile")).y - 30;
    // Finding the entry is not enough, as it may lie behind the tab bar. y grows downwards, and
    // the limit is 30 above the middle of the tab item: with that middle at 800 the limit is 770,
    // so an entry centred at 760 counts and one at 790 does not.
    auto entryAboveTheTabBar = [&] {
        auto entry = app.driver->findByIdentifier("profile.privacySettings");
        return entry && app.driver->screenCenter(*entry).y < tabBarTop;
    };
    // The position is checked before each swipe, so an entry already in reach causes none, and
    // eight swipes without success end in the assertion below. Time is advanced after each swipe
    // so that the list moves before it is measured again.
    for (int swipes = 0; swipes < 8 && !entryAboveTheTabBar(); ++swipes) {
        ASSERT_TRUE(app.driver->swipe("profile.list", UIKit::Driver::Direction::up));
        app.advance(0.5, 0.25);
    }
    ASSERT_TRUE(entryAboveTheTabBar()) << "the profile offers the privacy settings";
    app.picture("consent", "profile-privacy-entry");
    ASSERT_TRUE(app.driver->tap("profile.privacySettings"));
    ASSERT_TRUE(app.untilAdvancing([&] {
        auto shown = app.topAs<Mivell::TrackingConsentSettingsVC>();
        return shown && !shown->isBeingPresented() && categoryRow(*shown, Category::profiling);
    })) << app.top();
    // The earlier pointer belongs to the settings opened over the banner, which are closed by now.
    // The checks and the confirm tap below need the screen opened from the profile.
    settings = app.topAs<Mivell::TrackingConsentSettingsVC>();
    // The switches now start from the saved choice, denied as off and accepted as on, whereas at
    // the first opening both were off because nothing was decided.
    EXPECT_FALSE(categoryRow(*settings, Category::analytics)->toggle->isOn());
    EXPECT_TRUE(categoryRow(*settings, Category::profiling)->toggle->isOn());
    app.picture("consent", "privacy-settings-from-the-profile");

    // Only analytics is touched; profiling keeps its accepted value through the second
    // confirmation.
    switchCategory(app, Category::analytics, true);
    tapView(app, *settings->modellableView()->confirm);
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "mainTabbar"; })) << app.top();
    EXPECT_EQ(bar->selectedViewController(), bar->profileViewController()) << "the profile is where it was";
    app.picture("consent", "profile-after-the-change");
    EXPECT_EQ(consents(app), (std::map<std::string, Consent>{{inHouseID, Consent::accepted}, {outsideKitID, Consent::accepted}}));
    EXPECT_EQ(storedPrivacySettings(app), (std::map<std::string, bool>{{inHouseID, true}, {outsideKitID, true}}));
    // The flag was false before the choice and after the refusal, so this change to true shows
    // that it follows the analytics category.
    EXPECT_TRUE(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled()) << "the outside kit now collects";
    // The events are read again from the start each time, so the count includes the first update:
    // one from the banner's settings and one from the profile make 2.
    EXPECT_TRUE(untilTracked(app, [&] { return privacyUpdates(app).size() == 2; })) << "the second update was received";
}
