/*
 * Runs the secret menu's tools end to end: each test dispatches an action into a store, waits for
 * it to settle, then reads the outcome from the store's state, the alerts shown, the local
 * backend's record of requests, or the disk and keychain. The alert desk, the action log and the
 * manager's services belong to the fixture, so stores made within one test share them and alerts
 * and request counts add up as the test proceeds. Answers and service hooks must be set before the
 * dispatch that uses them. Tests that need a user or experiments in the state call the fixture's
 * user set-up first.
 */
#include "Mivell/Tests/SecretMenu/SecretMenuTestSupport.hpp"

#include "Mivell/Sources/Components/RemoteContents/RemoteContentsDispatchables.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Security/Keychain.hpp"

#include <filesystem>
#include <fstream>

using namespace SecretMenuTests;
using namespace Mivell::Models::SecretMenu;
namespace SM = Mivell::SecretMenu;
using Endpoint = Mivell::SecretMenuState::AugurelBackendEndpoint;

namespace {

// Adds to the shared fixture the queries these tests repeat: how many requests arrived, what the
// backend holds for the user, and which alerts appeared.
class SecretMenuTools : public SecretMenuFixture {
protected:
    // Counts exact matches of method and path over everything the backend has recorded, refused
    // requests included. The count is cumulative, so a second PUT to the same path gives 2 and
    // later expectations must include the earlier ones.
    std::size_t received(const std::string& method, const std::string& path) {
        std::size_t count = 0;
        for (const auto& r : services().received(LocalServices::Service::backend))
            if (r.method == method && r.path == path) ++count;
        return count;
    }
    // Reads the user from the backend rather than from the store, so a test can tell a change that
    // reached the server from one made locally. A missing user is reported as a failure, and an
    // empty JSON value is returned so that the helper itself can finish.
    Foundation::AnyJSON user() {
        auto text = services().userJSON(keychainID);
        EXPECT_TRUE(text);
        return text ? *Foundation::JSONSerialization::jsonObject(*text) : Foundation::AnyJSON();
    }
    // Answers the custom-address alert with "Ok" and `text`, or with "cancel".
    void answerCustomURL(std::optional<std::string> text) {
        // The text is captured by value because the handler runs later, when the alert appears.
        // Alerts with another title get no answer and stay open, though the desk still lists them.
        // Calling this again replaces the previous answer.
        alerts->answer = [text](const Mivell::SecretMenuAlert& alert) -> std::optional<AlertDesk::Answer> {
            if (alert.title != "New URL") return std::nullopt;
            if (!text) return AlertDesk::Answer{"cancel", {}};
            return AlertDesk::Answer{"Ok", {*text}};
        };
    }
    // Keeps the order of appearance and any repeats, so comparing the whole list also proves that
    // no further alert was shown.
    std::vector<std::string> alertTitles() {
        std::vector<std::string> out;
        for (const auto& a : alerts->shown()) out.push_back(a.title);
        return out;
    }
};

// Creates the missing parent folders first, since opening the stream would not. An existing file
// is overwritten, which lets a test put the same file back after a wipe.
void writeFile(const std::filesystem::path& path, const std::string& text = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

// Proves the switch by its effect on traffic: the same fetch fails while production is selected
// and reaches the local backend once the custom address is chosen.
TEST_F(SecretMenuTools, TheChosenBackendReachesTheNextRequest) {
    const std::string local = services().baseURL(LocalServices::Service::backend);
    // Production is given an address other than the local backend's, so a fetch that ignored the
    // chosen endpoint would fail and leave the count at 0.
    manager->environment->augurel.productionBackendURL = AugurelTests::url("https://127.0.0.1:9");
    auto store = makeStore();
    // Staff rights are granted before the first fetch, so its failure comes from the address and
    // not from a refusal by the backend.
    services().setStaff(keychainID, true);
    EXPECT_FALSE(settled(store->dispatch(SM::FetchSecretMenuExperiments())));
    EXPECT_EQ(received("GET", "/v2/secret/experiments"), 0u);

    // The address is typed with a trailing slash and is expected back without it, equal to the
    // base URL.
    answerCustomURL(local + "/");
    ASSERT_TRUE(settled(store->dispatch(SM::Augurel::ToggleCustomURL())));
    EXPECT_EQ(store->getState()->mivell.secretMenu().augurelBackendEndpoint, Endpoint::custom);
    EXPECT_EQ(store->getState()->mivell.secretMenu().customBackendURL->absoluteString(), local);
    EXPECT_TRUE(settled(store->dispatch(SM::FetchSecretMenuExperiments())));
    EXPECT_EQ(received("GET", "/v2/secret/experiments"), 1u);

    // Leaving the custom backend keeps its address and offers it again.
    ASSERT_TRUE(settled(store->dispatch(SM::Augurel::ToggleCustomURL())));
    EXPECT_EQ(store->getState()->mivell.secretMenu().augurelBackendEndpoint, Endpoint::production);
    // Cancelling still counts as a successful dispatch: the endpoint stays on production and the
    // remembered address is untouched. The alert's field must come prefilled with that address.
    answerCustomURL(std::nullopt);
    ASSERT_TRUE(settled(store->dispatch(SM::Augurel::ToggleCustomURL())));
    EXPECT_EQ(alerts->shown().back().textFields.front().text, local);
    EXPECT_EQ(alerts->shown().back().textFields.front().placeholder, "https://");
    EXPECT_EQ(store->getState()->mivell.secretMenu().augurelBackendEndpoint, Endpoint::production);
    EXPECT_EQ(store->getState()->mivell.secretMenu().customBackendURL->absoluteString(), local);
}

// Each toggle selects its own endpoint when another one is active and falls back to production
// when its own is active: custom becomes staging, while staging becomes production.
TEST_F(SecretMenuTools, StagingAndPreProductionTogglesTable) {
    struct Case {
        Endpoint current;
        bool staging;  // which toggle
        Endpoint expected;
    };
    for (const auto& c : std::initializer_list<Case>{{Endpoint::custom, true, Endpoint::staging},
                                                      {Endpoint::staging, true, Endpoint::production},
                                                      {Endpoint::preProduction, false, Endpoint::production},
                                                      {Endpoint::production, false, Endpoint::preProduction}}) {
        // Every row starts from a fresh state and store, so a row cannot inherit the endpoint left
        // by the one before.
        AppState state;
        state.mivell.secretMenu().augurelBackendEndpoint = c.current;
        // A custom address is present in every row, even where custom is not the current endpoint,
        // to show that these toggles leave it alone.
        state.mivell.secretMenu().customBackendURL = Foundation::URL::string("https://kept.example.test");
        auto store = makeStore(state);
        auto done = c.staging ? settled(store->dispatch(SM::Augurel::ToggleIsUsingStagingURL()))
                              : settled(store->dispatch(SM::Augurel::ToggleIsUsingPreProductionURL()));
        ASSERT_TRUE(done);
        EXPECT_EQ(store->getState()->mivell.secretMenu().augurelBackendEndpoint, c.expected);
        EXPECT_EQ(store->getState()->mivell.secretMenu().customBackendURL->absoluteString(), "https://kept.example.test");
    }
}

// Checks the text parser on its own first, then the three ways of reaching it through the alert:
// the alert action, the toggle, and the toggle wrapped in a menu row's execution.
TEST_F(SecretMenuTools, OnlyHTTPSAddressesWithAHostAreAccepted) {
    struct Case {
        const char* typed;
        std::optional<std::string> stored;
    };
    for (const auto& c : std::initializer_list<Case>{{"https://a.example.test/", "https://a.example.test"},
                                                      {"https://a.example.test//", "https://a.example.test/"},
                                                      {"https://a.example.test/v2", "https://a.example.test/v2"},
                                                      {"http://a.example.test", std::nullopt},
                                                      {"HTTPS://a.example.test", std::nullopt},
                                                      {"https:", std::nullopt},
                                                      {"https:/", std::nullopt},
                                                      {"", std::nullopt},
                                                      {"not an address", std::nullopt}}) {
        const auto url = SM::Augurel::customURLFromText(c.typed);
        EXPECT_EQ(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, c.stored) << c.typed;
    }

    // Through the alert: the address is refused with "Invalid URL", which is
    // shown, and nothing changes; the row's restart alert does not follow.
    auto store = makeStore();
    answerCustomURL("http://plain.example.test");
    // Unlike a cancel, a refused address makes the dispatch fail, and the error carries the same
    // text as the alert that follows.
    auto chosen = settled(store->dispatch(SM::Augurel::PresentInsertCutsomURLAlert(std::nullopt)));
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().localizedDescription(), "Invalid URL");
    EXPECT_FALSE(settled(store->dispatch(SM::Augurel::ToggleCustomURL())));
    // The restart step gets a dispatcher that does nothing. Whether it was reached is judged by
    // the alert titles below, where no restart alert may appear.
    const auto restart = SM::restartToApplyChanges(SM::Shared::CrashApp::Reason::Case::changeBackend,
                                                   [](Vornic::DispatchablePtr) {});
    // The row's own action fails here, so its follow-up must be skipped; otherwise the user would
    // be offered a restart for a change that was not made.
    EXPECT_FALSE(settled(store->dispatch(SM::Execute(ActionKind::dispatch(SM::Augurel::ToggleCustomURL()), restart))));
    // Compares the whole secret menu state with a default one, which also catches a refused
    // address that was stored without being selected.
    EXPECT_EQ(store->getState()->mivell.secretMenu(), Mivell::SecretMenuState());
    // Three attempts, each giving the question and then the refusal, make six titles. A restart
    // alert would add a seventh and break the comparison.
    EXPECT_EQ(alertTitles(),
              (std::vector<std::string>{"New URL", "Invalid URL", "New URL", "Invalid URL", "New URL", "Invalid URL"}));
    const auto ask = alerts->shown().front();
    EXPECT_EQ(ask.message, "Input the new url you want to use.\nIt must start with https://");
    // With no custom address stored yet the field starts out empty, in contrast to the prefilled
    // one after an earlier choice.
    EXPECT_EQ(ask.textFields.front().text, "");
}

// Covers both steps of showing identifiers: which ones a staff or ordinary menu lists and under
// what name, then how the chosen ones are laid out in the alert.
TEST_F(SecretMenuTools, IdentifiersByMenuAndTheirAlert) {
    struct Case {
        const char* name;
        bool staff;
        std::optional<std::string> shown;
    };
    // The same identifier can change its name with the menu: "keychain_id" reads "User ID" for
    // ordinary users and "Keychain ID" for staff. An empty expectation means the row is left out,
    // as with "firebase_app_id" outside the staff menu.
    for (const auto& c : std::initializer_list<Case>{{"backend_id", false, "Backend ID"},
                                                      {"keychain_id", false, "User ID"},
                                                      {"keychain_id", true, "Keychain ID"},
                                                      {"firebase_app_id", false, std::nullopt},
                                                      {"firebase_app_id", true, "Firebase App ID"},
                                                      {"vendor_id", true, "Keychain ID"},
                                                      {"vendor_id", false, std::nullopt}}) {
        // The fourth field is a display name supplied with the identifier. For "vendor_id" it is
        // the name staff see, while other users get no row at all.
        const auto id = SM::idFrom({{}, c.name, "value", "Keychain ID"}, c.staff);
        EXPECT_EQ(id ? std::optional<std::string>(id->name) : std::nullopt, c.shown) << c.name << " " << c.staff;
        if (id) {
            EXPECT_EQ(id->id, "value");
        }
    }
    auto store = makeStore();
    ASSERT_TRUE(settled(store->dispatch(SM::IDs::ShowCopyOrShareIDAlert(std::vector<SM::ID>{{"User ID", "kc-1"}}))));
    // A single identifier puts its name in the title and its value in the message. With two, the
    // names share the title on separate lines, the message is empty, and the text field pairs each
    // name with its value.
    ASSERT_TRUE(settled(store->dispatch(SM::IDs::ShowCopyOrShareIDAlert(std::vector<SM::ID>{{"Backend ID", "be-4"}, {"User ID", "kc-1"}}))));
    const auto shown = alerts->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "User ID");
    EXPECT_EQ(shown[0].message, "kc-1");
    EXPECT_EQ(shown[0].textFields.front().text, "User ID: kc-1");
    EXPECT_EQ(shown[1].title, "Backend ID\nUser ID");
    EXPECT_EQ(shown[1].message, "");
    EXPECT_EQ(shown[1].textFields.front().text, "Backend ID: be-4\nUser ID: kc-1");
}

// Follows one user through outdating, resetting and a refusal, checking both the backend's record
// and the local terms after the requests.
TEST_F(SecretMenuTools, LegalRequestsReachTheBackendAndReportTheirOutcome) {
    auto store = makeStore();
    setUpUser(*store, true);
    using Terms = Mornel::LateInit<Mivell::Models::Legal::TermsOfService>;
    // Plants a skipped version in the loaded terms so that its later absence can be put down to
    // the outdating. The user set-up has to come first, because the update reads the wrapped
    // terms.
    ASSERT_TRUE(settled(store->dispatch(SM::UpdateStateAtPathWithValue<Terms>(
        [](Mivell::InternalMivellState& s) -> Terms& { return s.legal().termsOfService; },
        [](const Terms& terms) {
            // Works on a copy and returns a new wrapper, as the current terms arrive by const
            // reference.
            auto changed = terms.wrappedValue();
            changed.lastSkippedVersion = "2023-01";
            return Terms(changed);
        }))));

    ASSERT_TRUE(settled(store->dispatch(SM::Legal::PerformLegalDebugRequest({LegalType::tos, LegalType::pn}, LegalAction::outdate))));
    EXPECT_EQ(received("PUT", "/v2/secret/terms_of_service"), 1u);
    EXPECT_EQ(received("PUT", "/v2/secret/privacy_notice"), 1u);
    // Outdating the terms also clears the skipped version locally; the planted "2023-01" must be
    // gone.
    EXPECT_FALSE(store->getState()->mivell.legal().termsOfService.wrappedValue().lastSkippedVersion);
    // Outdating leaves the user's acceptance in place on the backend, still a string here. It
    // takes the reset further down to turn it into null.
    ASSERT_TRUE(user().objectValue()->at("terms_accepted").stringValue());
    EXPECT_EQ(alerts->shown().back().title, "Success");
    EXPECT_EQ(alerts->shown().back().message, "Operation completed successfully.");

    ASSERT_TRUE(user().objectValue()->at("privacy_acknowledged").stringValue());

    ASSERT_TRUE(settled(store->dispatch(SM::Legal::PerformLegalDebugRequest({LegalType::tos, LegalType::pn}, LegalAction::reset))));
    EXPECT_EQ(received("DELETE", "/v2/secret/terms_of_service"), 1u);
    EXPECT_EQ(received("DELETE", "/v2/secret/privacy_notice"), 1u);
    // The count is still the 1 from the outdating above, so the reset must have gone out as DELETE
    // alone.
    EXPECT_EQ(received("PUT", "/v2/secret/privacy_notice"), 1u) << "a reset is not an outdating";
    EXPECT_TRUE(user().objectValue()->at("terms_accepted").isNull());
    EXPECT_TRUE(user().objectValue()->at("privacy_acknowledged").isNull());
    EXPECT_EQ(alerts->shown().back().title, "Success");

    // Not staff: both requests fail, each listed in one message.
    services().setStaff(keychainID, false);
    // The dispatch succeeds even though both requests are refused: failures are gathered and
    // reported in the alert, not returned as the action's error.
    ASSERT_TRUE(settled(store->dispatch(SM::Legal::PerformLegalDebugRequest({LegalType::tos, LegalType::pn}, LegalAction::outdate))));
    const auto failed = alerts->shown().back();
    EXPECT_EQ(failed.title, "Error");
    // The message is a bracketed list of quoted errors. Finding the separator between two quoted
    // entries shows that the second request was still made and reported after the first had
    // failed.
    EXPECT_EQ(failed.message.rfind("There were errors: [\"", 0), 0u) << failed.message;
    EXPECT_NE(failed.message.find("\", \""), std::string::npos) << failed.message;
    EXPECT_EQ(failed.message.back(), ']');
}

// Resets two parts of the state that were filled with non-default values, and compares each as a
// whole so that a field missed by the reset shows up.
TEST_F(SecretMenuTools, ReviewAndNotificationResets) {
    AppState state;
    state.mivell.review().softTriggerCount = 5;
    state.mivell.review().hardTriggerCount = 2;
    state.mivell.review().lastAppVersion = "1.0";
    state.mivell.review().userPreference = Mivell::ReviewState::UserPreference::like;
    state.mivell.userNotification().authorizationStatus = Mivell::UserNotificationState::AuthorizationStatus::authorized;
    state.mivell.userNotification().authorizationOptions = {Mivell::UserNotificationState::AuthorizationOption::alert};
    // This store skips the user set-up, so there is no review configuration. The reset must cope
    // with that and must not make one up.
    auto unset = makeStore(state);
    ASSERT_TRUE(settled(unset->dispatch(SM::Review::ResetReviewState())));
    EXPECT_EQ(unset->getState()->mivell.review(), Mivell::ReviewState());
    EXPECT_FALSE(unset->getState()->mivell.review()._configuration.isPresent());

    auto store = makeStore(state);
    setUpUser(*store, false);
    // The configuration comes from the set-up, not from the user's review history, so it is saved
    // here and expected to survive while the counters, version and preference go back to their
    // defaults.
    const auto configuration = store->getState()->mivell.review()._configuration;
    ASSERT_TRUE(configuration.isPresent());
    ASSERT_TRUE(settled(store->dispatch(SM::Review::ResetReviewState())));
    auto expected = Mivell::ReviewState();
    expected._configuration = configuration;
    EXPECT_EQ(store->getState()->mivell.review(), expected);

    ASSERT_TRUE(settled(store->dispatch(SM::UserNotification::ResetUserNotificationState())));
    EXPECT_EQ(store->getState()->mivell.userNotification(), Mivell::UserNotificationState());
}

// Checks the text for an empty list directly, then a mixed list through the alert, then a failing
// fetch.
TEST_F(SecretMenuTools, ScheduledNotificationsAreListedUndatedFirst) {
    EXPECT_EQ(SM::UserNotification::scheduledNotificationsText({}),
              (std::pair<std::string, std::string>{"You have 0 pending notifications", ""}));
    const auto date = Foundation::Date::timeIntervalSince1970(1700000000);
    manager->services->fetchScheduledNotifications = [date](const auto&) {
        // The dated entry is deliberately supplied first, so the expected order can't come from
        // leaving the list as it was. "First" and "Second" must also keep their order relative to
        // each other.
        return tl::expected<std::vector<Mivell::ScheduledNotificationSummary>, Foundation::Error>(
            std::vector<Mivell::ScheduledNotificationSummary>{{date, "Dated", "later"}, {std::nullopt, "First", "a"},
                                                             {std::nullopt, "Second", "b"}});
    };
    auto store = makeStore();
    ASSERT_TRUE(settled(store->dispatch(SM::UserNotification::ShowScheduledNotifications())));
    const auto alert = alerts->shown().back();
    EXPECT_EQ(alert.title, "You have 3 pending notifications");
    // Each entry ends with a ruled line and a line break, and entries are joined by one more
    // break, which gives the blank line between them but none at the end. Undated entries show
    // "[N/A]" in place of the date.
    EXPECT_EQ(alert.message, "[N/A]\n\tFirst\n\n\ta\n--------------\n\n[N/A]\n\tSecond\n\n\tb\n--------------\n\n[" +
                                 date.description() + "]\n\tDated\n\n\tlater\n--------------\n");

    manager->services->fetchScheduledNotifications = [](const auto&) {
        return tl::expected<std::vector<Mivell::ScheduledNotificationSummary>, Foundation::Error>(
            tl::unexpected(Foundation::Error("Test", 1, "centre gone")));
    };
    // A failed fetch is returned as the action's error and shows no alert, so the count stays at
    // the 1 from the successful call.
    EXPECT_FALSE(settled(store->dispatch(SM::UserNotification::ShowScheduledNotifications())));
    EXPECT_EQ(alerts->shown().size(), 1u);
}

// The logger is switched off in every row, whatever the permission. What varies is whether the
// platform is asked and whether the user is told that alerts are needed.
TEST_F(SecretMenuTools, TheLoggerSwitchAsksForAlertPermissionWhenNeeded) {
    using Status = Mivell::UserNotificationState::AuthorizationStatus;
    using Option = Mivell::UserNotificationState::AuthorizationOption;
    struct Case {
        const char* name;
        bool hasLogger;
        Status status;
        std::vector<Option> options;
        std::optional<Status> answer;  // when the platform is asked
        bool alertShown;
    };
    // Being authorized isn't enough: with badge and sound but no alert option the notice still
    // appears. The platform is asked in the undetermined row alone; a denied status goes straight
    // to the notice, and without a notification logger nothing is checked.
    for (const auto& c : std::initializer_list<Case>{
             {"no notification logger", false, Status::denied, {}, std::nullopt, false},
             {"authorized with alerts", true, Status::authorized, {Option::alert}, std::nullopt, false},
             {"authorized without alerts", true, Status::authorized, {Option::badge, Option::sound}, std::nullopt, true},
             {"denied", true, Status::denied, {}, std::nullopt, true},
             {"not determined, then denied", true, Status::notDetermined, {}, Status::denied, true},
         }) {
        manager->services->hasNotificationLogger = c.hasLogger;
        int asked = 0;
        // The hook is replaced for every row because it refers to that row's counter and answer. A
        // row without an answer expects a count of 0.
        manager->services->askUserForNotificationPermission = [&](const auto&) {
            ++asked;
            return tl::expected<Status, Foundation::Error>(*c.answer);
        };
        AppState state;
        state.mivell.secretMenu().isAnalyticsLoggerEnabled = true;
        state.mivell.userNotification().authorizationStatus = c.status;
        state.mivell.userNotification().authorizationOptions = c.options;
        auto store = makeStore(state);
        // The alert desk is shared by all the rows, so the size is taken before each dispatch and
        // the row is judged by the difference.
        const auto before = alerts->shown().size();
        ASSERT_TRUE(settled(store->dispatch(SM::Analytics::ToggleAnalyticsLogger()))) << c.name;
        EXPECT_FALSE(store->getState()->mivell.secretMenu().isAnalyticsLoggerEnabled) << c.name;
        EXPECT_EQ(asked, c.answer ? 1 : 0) << c.name;
        EXPECT_EQ(alerts->shown().size(), before + (c.alertShown ? 1 : 0)) << c.name;
        if (c.alertShown) {
            EXPECT_EQ(alerts->shown().back().title, "Need Alert Notification") << c.name;
        }
    }
}

// Walks through clearing, repeating, changing and refusing a segment, counting PUT requests
// throughout: 0, 1, 2, then 3 for the refusal and 4 after the retry.
TEST_F(SecretMenuTools, ForcingASegmentOnTheBackend) {
    auto store = makeStore();
    setUpUser(*store, true);
    // Starts at -1 so that an experiment absent from the loaded list stops the test at the
    // assertion below, before a made-up segment is used.
    std::int64_t current = -1;
    for (const auto& e : store->getState()->mivell.experiments()._experiments.wrappedValue())
        if (e.name == "home_layout") current = e.segment;
    ASSERT_GE(current, 0);

    // A segment of -1 settles successfully without sending a request.
    ASSERT_TRUE(settled(store->dispatch(SM::Experiments::UpdateSingleExperimentSegment("home_layout", -1))));
    EXPECT_EQ(received("PUT", "/v2/secret/experiments"), 0u);

    // Forcing the segment the user already has still goes to the backend, but nothing differs
    // afterwards, so the menu isn't marked as changed.
    ASSERT_TRUE(settled(store->dispatch(SM::Experiments::UpdateSingleExperimentSegment("home_layout", current))));
    EXPECT_EQ(received("PUT", "/v2/secret/experiments"), 1u);
    EXPECT_FALSE(store->getState()->mivell.secretMenu().experimentsChanged);

    // Picks the opposite of two segments: 0 gives 1 and 1 gives 0. This relies on the experiment
    // having been assigned one of those two.
    const auto other = 1 - current;
    ASSERT_TRUE(settled(store->dispatch(SM::Experiments::UpdateSingleExperimentSegment("home_layout", other))));
    EXPECT_TRUE(store->getState()->mivell.secretMenu().experimentsChanged);
    EXPECT_EQ(*user().objectValue()->at("experiments").objectValue()->at("home_layout").integerValue(), other);
    bool forced = false;
    // The backend was checked just above; this checks that the store's own experiments were
    // updated as well, without a new fetch by the test.
    for (const auto& e : store->getState()->mivell.experiments()._experiments.wrappedValue())
        forced |= e.name == "home_layout" && e.segment == other;
    EXPECT_TRUE(forced);

    // A refused request shows the alert; Retry sends it again.
    ASSERT_TRUE(settled(store->dispatch(SM::Experiments::UpdateSingleExperimentSegment("home_layout", 7))));
    ASSERT_EQ(alerts->shown().back().title, "Couldn't force experiments");
    EXPECT_EQ(alerts->shown().back().message.rfind("The experiments have not been forced due to an error with the Augurel server. ", 0), 0u);
    AlertDesk::press(alerts->shown().back(), "Retry");
    // Retry runs outside any dispatch the test holds, so the test waits for the fourth request. It
    // is refused too, which brings the second alert; the successful changes before it showed none.
    EXPECT_TRUE(pumpUntil([&] { return received("PUT", "/v2/secret/experiments") == 4; }));
    EXPECT_TRUE(pumpUntil([&] { return alerts->shown().size() == 2; }));
}

// Places files and keychain items on both sides of the boundary, wipes, and checks each side. It
// then follows the two buttons of the closing alert to see how saving of the state is resumed or
// finished.
TEST_F(SecretMenuTools, TheCleanerRemovesOnlyTheSandboxAndOurKeychainService) {
    const auto root = Runtime::Sandbox::root();
    // A sibling of the sandbox folder whose name begins with the sandbox's own name, so a check
    // that compared bare text prefixes would take it for a path inside.
    const auto outside = root.parent_path() / (root.filename().string() + "-outside") / "keep.txt";
    writeFile(root / "Documents" / "notes.txt");
    writeFile(root / "Documents" / "folder" / "deep.txt");
    writeFile(root / "Library" / "Caches" / "cache.bin");
    writeFile(root / "kept-at-root.txt");
    writeFile(outside);
    // Begins inside Documents but climbs out again: with a root of "/x/app" it is
    // "/x/app/Documents/../../app-outside/keep.txt", which resolves to "/x/app-outside/keep.txt",
    // the same outside file.
    const auto sneaky = (root / "Documents" / ".." / ".." / outside.parent_path().filename() / "keep.txt").string();
    Security::SecItemAdd({{Security::kSecClass, std::string(Security::kSecClassGenericPassword)},
                          {Security::kSecAttrService, std::string("zave.secrets")},
                          {Security::kSecAttrAccount, std::string("token")},
                          {Security::kSecValueData, Foundation::Data::fromString("secret")}},
                         nullptr);
    // Has the same class and account as the item above, so the service name is all that tells them
    // apart.
    Security::SecItemAdd({{Security::kSecClass, std::string(Security::kSecClassGenericPassword)},
                          {Security::kSecAttrService, std::string("someone.else")},
                          {Security::kSecAttrAccount, std::string("token")},
                          {Security::kSecValueData, Foundation::Data::fromString("theirs")}},
                         nullptr);
    Foundation::UserDefaults::standard()->setObject(std::string("v"), "zave_key");
    // The persisted store stops saving before anything is wiped.
    manager->services->pausePersistentStore = [events = storeEvents, notes = root / "Documents" / "notes.txt"] {
        events->push_back(std::filesystem::exists(notes) ? "pause" : "pause after the wipe");
    };

    auto store = makeStore();
    // Hands the cleaner the outside file twice, plainly and through the climbing path. The action
    // still succeeds, and the file must survive both.
    ASSERT_TRUE(settled(store->dispatch(SM::Cleaners::CleanAppStovra(SM::Cleaners::allStovra({outside.string(), sneaky}, {})))));

    // (The log and the preferences file come back as soon as they are written again.)
    for (const auto& gone : {root / "Documents" / "notes.txt", root / "Documents" / "folder", root / "Library" / "Caches" / "cache.bin"})
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    EXPECT_TRUE(std::filesystem::exists(outside));
    // A file lying directly in the root stays, so the wipe works on folders such as Documents and
    // Caches and not on the root as a whole.
    EXPECT_TRUE(std::filesystem::exists(root / "kept-at-root.txt"));
    auto has = [](const char* service) {
        return Security::SecItemCopyMatching({{Security::kSecClass, std::string(Security::kSecClassGenericPassword)},
                                              {Security::kSecAttrService, std::string(service)}},
                                             nullptr) == Security::errSecSuccess;
    };
    EXPECT_FALSE(has("zave.secrets"));
    EXPECT_TRUE(has("someone.else"));
    EXPECT_FALSE(Foundation::UserDefaults::standard()->dictionaryRepresentation().count("zave_key"));
    // One pause covers the whole set of cleaners, with no resume until the user answers the alert.
    EXPECT_EQ(*storeEvents, std::vector<std::string>{"pause"});
    EXPECT_EQ(alerts->shown().back().title, "Action successful");

    // Cancel keeps the app running: its state is saved again from then on.
    AlertDesk::press(alerts->shown().back(), "Cancel");
    EXPECT_EQ(*storeEvents, (std::vector<std::string>{"pause", "resume"}));
    // Cleared so that the second wipe can be checked as its own sequence, from the pause to the
    // stop.
    storeEvents->clear();
    writeFile(root / "Documents" / "notes.txt");
    ASSERT_TRUE(settled(store->dispatch(SM::Cleaners::CleanAppStovra(SM::Cleaners::allStovra({}, {})))));
    EXPECT_EQ(*storeEvents, std::vector<std::string>{"pause"});

    // "Crash NOW" writes the state out before it stops the app.
    AlertDesk::press(alerts->shown().back(), "Crash NOW");
    // The stop arrives some time after the button is pressed, so the main queue is pumped until it
    // has been recorded; the event order is read after that.
    ASSERT_TRUE(pumpUntil([&] { return stops->size() == 1; }));
    EXPECT_EQ(stops->front(), "Crash the app from SecretMenu. [REASON]: Cleared Stovra");
    EXPECT_EQ(*storeEvents, (std::vector<std::string>{"pause", "flush", "stop"}));
    // The outside folder is beyond the cleaner's reach by design of this test, so the test removes
    // it itself.
    std::filesystem::remove_all(outside.parent_path());
}

// The backend's deletion comes first and the local wipe depends on it, so a refusal must leave the
// user's files in place.
TEST_F(SecretMenuTools, TheRemoteCleanerWipesNothingWhenTheBackendRefuses) {
    writeFile(Runtime::Sandbox::root() / "Documents" / "notes.txt");
    auto store = makeStore();
    setUpUser(*store, false);
    // As the user isn't staff the request is refused, yet the dispatch settles successfully and
    // the failure is told through the alert.
    ASSERT_TRUE(settled(store->dispatch(SM::Cleaners::CleanAppAndRemoteStovra({}, {}))));
    EXPECT_EQ(alerts->shown().back().title, "Network Error");
    EXPECT_EQ(alerts->shown().back().message.rfind("Request failed with error: ", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(Runtime::Sandbox::root() / "Documents" / "notes.txt"));

    services().setStaff(keychainID, true);
    ASSERT_TRUE(settled(store->dispatch(SM::Cleaners::CleanAppAndRemoteStovra({}, {}))));
    // The count of 2 is the refused request plus the accepted one.
    EXPECT_EQ(received("DELETE", "/v2/secret/users"), 2u);
    // Waits for the file to vanish instead of checking at once, so the test doesn't depend on the
    // wipe being finished when the dispatch settles.
    EXPECT_TRUE(pumpUntil([&] { return !std::filesystem::exists(Runtime::Sandbox::root() / "Documents" / "notes.txt"); }));
}

// Follows a change of content deployment through its stages: the stored endpoint, the removed
// content file, the address of the next request, and the restart reason.
TEST_F(SecretMenuTools, TheContentDeploymentIsStoredThenTheContentRemovedThenARestartOffered) {
    auto store = makeStore();
    const std::string contentFile = manager->contents->remoteContentsManager->contentFilePath();
    std::filesystem::create_directories(std::filesystem::path(contentFile).parent_path());
    std::ofstream(contentFile) << "{}";
    // Sits in the same folder as the content file, to show that the file is removed and not the
    // folder around it.
    const auto keptBeside = std::filesystem::path(contentFile).parent_path() / "media.bin";
    std::ofstream(keptBeside) << "kept";

    ASSERT_TRUE(settled(store->dispatch(SM::RemoteContents::UpdateEndpoint(Mivell::SecretMenuState::MercantaEndpoint::development("qa")))));
    EXPECT_EQ(store->getState()->mivell.secretMenu().mercantaEndpoint, Mivell::SecretMenuState::MercantaEndpoint::development("qa"));
    EXPECT_FALSE(std::filesystem::exists(contentFile));
    EXPECT_TRUE(std::filesystem::exists(keptBeside));

    // The next content request goes to the chosen deployment of the content service.
    const Mivell::Models::RemoteContents::Metadata stored{
        1, *Foundation::URL::string(services().baseURL(LocalServices::Service::content) + "/public/content/1/en.json"), 0, "en"};
    (void)settled(store->dispatch(Mivell::RemoteContents::DownloadMetadata(stored)));
    const auto received = services().received(LocalServices::Service::content);
    // Stops the test here if no request arrived, since reading the last element of an empty list
    // would be undefined.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().path, "/public/development");
    EXPECT_EQ(alerts->shown().back().title, "Action successful");
    AlertDesk::press(alerts->shown().back(), "Crash NOW");
    ASSERT_TRUE(pumpUntil([&] { return stops->size() == 1; }));
    EXPECT_EQ(stops->front(), "Crash the app from SecretMenu. [REASON]: Change Mercanta Dev Deployment");
}
