// The staff menu opened on the tab bar: the backend switched to a second
// local backend typed in as a custom address, the menu closed, the next
// backend request going there, and the switch as the state browser shows it;
// and "Clean App" declined with "Cancel", after which the next launch opens
// the state the app kept running on.
#include "App/Tests/Roads/RoadSupport.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuQuillfernerViewController.hpp"
#include "Mivell/Sources/Common/Models/SecretMenu/SecretMenuState.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStoreMiddlewareStorage.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Roads::LaunchedApp;

namespace {

using Endpoint = Mivell::SecretMenuState::AugurelBackendEndpoint;

// The staff menu's stack when it is on top.
std::shared_ptr<Mivell::SecretMenuNavigationViewController> menuStack(const LaunchedApp& app) {
    // Looks only at the controller on top, so the result is null while an alert covers the menu.
    // The tests use that to tell that an alert has gone.
    return app.topAs<Mivell::SecretMenuNavigationViewController>();
}

// Gives null while the alert is still being presented, so a wait on it ends only once the
// presentation is over. The title tells apart the two alerts that follow each other in the switch,
// "New URL" and "Action successful".
std::shared_ptr<UIKit::UIAlertController> alertOnTop(const LaunchedApp& app, const std::string& title) {
    auto alert = app.topAs<UIKit::UIAlertController>();
    return alert && alert->alertTitle() == title && !alert->isBeingPresented() ? alert : nullptr;
}

// Reads the state anew on each call, so a wait that calls this in its condition sees changes made
// meanwhile.
Mivell::SecretMenuState menuState(const LaunchedApp& app) { return app.state()->mivell.secretMenu(); }

// Counts the requests received so far whose path is exactly `path`, whatever their answer. The
// count is a running total, so a test that wants to know what a step caused compares the counts
// before and after it.
std::size_t requestsTo(const LocalServices::Services& services, const std::string& path) {
    const auto received = services.received(LocalServices::Service::backend);
    return static_cast<std::size_t>(
        std::count_if(received.begin(), received.end(), [&](const auto& request) { return request.path == path; }));
}

// One file with the authorities of both sets of services, trusted by this process.
void trustBoth(const LocalServices::Services& first, const LocalServices::Services& second) {
    const fs::path both = TestSupport::sandboxRoot() / "both-ca.pem";
    std::ofstream out(both, std::ios::trunc);
    for (const auto* services : {&first, &second}) {
        std::ifstream in(services->caFile());
        // The line break keeps the last line of the first file and the first line of the second
        // apart, even if a file does not end with one. PEM markers must stand on lines of their
        // own.
        out << in.rdbuf() << '\n';
    }
    // Closing writes out what is still buffered, so the file is complete before its path is
    // published.
    out.close();
    // The 1 replaces a value set earlier. setenv copies the text, so the local path may go out of
    // scope.
    setenv("ZAVE_EXTRA_CA_FILE", both.c_str(), 1);
}

} // namespace

// --- Parent -------------------------------------------------------------------

TEST(SecretMenuRoad, StaffSwitchTheBackendAndTheNextRequestGoesThere) {
    // GoogleTest skips names beginning with DISABLED_ in a normal run, so the child's body runs
    // only when asked for by name, as here.
    EXPECT_EQ(TestSupport::runChildTest("SecretMenuChild.DISABLED_SwitchTheBackend", {}), 0);
}

TEST(SecretMenuRoad, CleanThenCancelLeavesAStateTheNextLaunchOpens) {
    const fs::path home = TestSupport::sandboxRoot() / "phone";
    fs::create_directories(home);
    // Both children get the same home, which is how the second finds what the first stored. This
    // is an ASSERT because a relaunch says nothing when the first child failed.
    ASSERT_EQ(Roads::runChild("SecretMenuChild.DISABLED_CleanThenCancel", home), 0);
    EXPECT_EQ(Roads::runChild("SecretMenuChild.DISABLED_RelaunchedAfterCancel", home), 0);
}

// --- Child --------------------------------------------------------------------

namespace {
// Tells only that some value lies under the key, not that it can be opened. The relaunched child
// checks that.
bool stateStored() {
    return Foundation::UserDefaults::standard()
        ->objectForKey(std::string(VornicPersistence::storagePersistenceKey))
        .has_value();
}
} // namespace

TEST(SecretMenuChild, DISABLED_CleanThenCancel) {
    LaunchedApp app;
    app.launch();
    app.onboardToTabs();
    // A fatal assertion inside a helper returns from the helper alone, so the test has to look for
    // it and stop by itself.
    if (HasFatalFailure()) return;
    // Without this check, the later one that the state is gone would also pass if nothing had ever
    // been stored.
    EXPECT_TRUE(stateStored());
    app.openStaffMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("Clean App") != nullptr; }));
    ASSERT_TRUE(app.driver->tap("Clean App"));
    ASSERT_TRUE(app.untilAdvancing([&] { return alertOnTop(app, "Action successful") != nullptr; }))
        << "the restart is offered";
    // Wiped, and nothing the app still does while the alert waits writes the state back.
    app.driver->advance(2);
    // An absence proves something only after time has passed: the advance by 2 gives a late save
    // its chance to show up here.
    EXPECT_FALSE(stateStored()) << "a save came after the wipe";
    app.picture("secret-menu", "clean-restart-offered");

    ASSERT_TRUE(app.driver->tap("Cancel"));
    // The state was seen to be gone just before, so finding it now means a new save followed the
    // Cancel.
    ASSERT_TRUE(app.untilAdvancing([&] { return stateStored(); })) << "declining the restart saves the state again";
    ASSERT_TRUE(app.untilAdvancing([&] { return menuStack(app) != nullptr && app.driver->findByText("Clean App"); }))
        << "the alert has gone: " << app.top();
    ASSERT_TRUE(app.driver->tap("Done"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "mainTabbar"; })) << app.top();
    app.driver->background();
    app.runner->settle();
}

TEST(SecretMenuChild, DISABLED_RelaunchedAfterCancel) {
    std::vector<std::string> refused;
    // Set before the app is made, so that messages logged during the launch are caught too.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        if (entry.message.find("could not be opened") != std::string::npos) refused.push_back(entry.message);
    });
    LaunchedApp app;
    app.launch();
    // This child never goes through the onboarding, so reaching the tab bar depends on the state
    // kept in the home.
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();
    // Comparing with an empty list, rather than asking for its size, prints the messages
    // themselves on failure.
    EXPECT_EQ(refused, std::vector<std::string>{});
    EXPECT_TRUE(app.state()->userData.onboarding.passed);
    app.runner->advance(1);
    app.picture("secret-menu", "relaunched-after-clean-cancel");
    Runtime::Log::resetSink();
}

// --- Child --------------------------------------------------------------------

TEST(SecretMenuChild, DISABLED_SwitchTheBackend) {
    LaunchedApp app;
    LocalServices::Options secondOptions;
    // The second set of services gets the key of the first, so the app meets the same key on
    // either side of the switch.
    secondOptions.kestrinKey = app.services->options().kestrinKey;
    auto second = LocalServices::Services::start(std::move(secondOptions));
    ASSERT_NE(second, nullptr);
    // Done before the launch, so the app starts with both authorities in place.
    trustBoth(*app.services, *second);
    app.launch();
    // Set-up, not the road: the onboarding as its screens leave it.
    app.onboardToTabs();
    if (HasFatalFailure()) return;
    // The second backend must start from zero, or the request awaited after the switch would prove
    // nothing.
    EXPECT_EQ(requestsTo(*second, "/v2/users/setup"), 0u);
    const std::size_t setUpsBefore = requestsTo(*app.services, "/v2/users/setup");
    EXPECT_GE(setUpsBefore, 1u);

    // Two fingers held for a second on the screen open the staff menu.
    const auto screen = UIKit::UIScreen::main().bounds();
    app.driver->longPress({screen.width() / 2, screen.height() / 2}, 1.2, 2);
    ASSERT_TRUE(app.untilAdvancing([&] {
        auto stack = menuStack(app);
        return stack && !stack->isBeingPresented() && app.driver->findByText("Augurel") != nullptr;
    })) << "the staff menu is open";
    EXPECT_TRUE(menuState(app).isShowingSecretMenu);
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("Experiments") != nullptr; }))
        << "the staff's experiments were fetched";
    const auto experiments = app.services->received(LocalServices::Service::backend);
    EXPECT_TRUE(std::any_of(experiments.begin(), experiments.end(),
                            [](const auto& r) { return r.path == "/v2/secret/experiments" && r.status == 200; }))
        << "the backend answered the staff user's experiments";
    app.picture("secret-menu", "staff-menu");

    ASSERT_TRUE(app.driver->tap("Augurel"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("Custom Backend URL") != nullptr; }));
    app.runner->advance(1);
    app.picture("secret-menu", "backend-endpoints");

    // The custom address: typed into the alert the switch asks with.
    const std::string address = second->baseURL(LocalServices::Service::backend);
    ASSERT_TRUE(app.driver->tap("Custom Backend URL"));
    ASSERT_TRUE(app.untilAdvancing([&] { return alertOnTop(app, "New URL") != nullptr; })) << "the address is asked for";
    auto ask = alertOnTop(app, "New URL");
    // Exactly one field, so index 0 below is in range and can only be the address field.
    ASSERT_EQ(ask->textFields().size(), 1u);
    app.driver->tap(app.driver->screenCenter(*ask->textFields()[0]));
    ASSERT_TRUE(app.driver->type(address));
    app.runner->settle();
    app.picture("secret-menu", "custom-address-typed");
    ASSERT_TRUE(app.driver->tap("Ok"));
    ASSERT_TRUE(app.untilAdvancing([&] { return menuState(app).augurelBackendEndpoint == Endpoint::custom; }));
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(menuState(app).customBackendURL.has_value());
    EXPECT_EQ(menuState(app).customBackendURL->absoluteString(), address);

    // The switch offers a restart; staff keep the app running.
    ASSERT_TRUE(app.untilAdvancing([&] { return alertOnTop(app, "Action successful") != nullptr; })) << "the restart is offered";
    app.picture("secret-menu", "restart-offered");
    ASSERT_TRUE(app.driver->tap("Cancel"));
    ASSERT_TRUE(app.untilAdvancing([&] { return menuStack(app) != nullptr && app.driver->findByText("Custom Backend URL"); }));
    app.runner->advance(1);
    app.picture("secret-menu", "custom-backend-on");

    ASSERT_TRUE(app.driver->tap("Done"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "mainTabbar" && !menuState(app).isShowingSecretMenu; })) << app.top();
    app.picture("secret-menu", "menu-closed");

    // The next backend request: the set-up run again when the app comes back.
    const std::size_t setUpsAtSwitch = requestsTo(*app.services, "/v2/users/setup");
    app.driver->background();
    app.runner->settle();
    app.driver->foreground();
    ASSERT_TRUE(app.untilAdvancing([&] { return requestsTo(*second, "/v2/users/setup") >= 1; }))
        << "the second backend received the set-up";
    // Compared with the count taken after the menu closed: if the first backend had 1 set-up then,
    // it must still have 1 when the second goes from 0 to 1.
    EXPECT_EQ(requestsTo(*app.services, "/v2/users/setup"), setUpsAtSwitch) << "the first backend no longer hears from the app";
    const auto received = second->received(LocalServices::Service::backend);
    const auto setUp = std::find_if(received.begin(), received.end(), [](const auto& r) { return r.path == "/v2/users/setup"; });
    // Guards the dereference below. The list is held in a local so that the iterator stays valid.
    ASSERT_NE(setUp, received.end());
    // Arriving is not enough: the second backend must also have accepted the request.
    EXPECT_EQ(setUp->status, 200) << setUp->answer;
    app.runner->settle();
    app.picture("secret-menu", "after-the-next-request");

    // The state browser shows the switch field by field, under the fields' names.
    app.openStaffMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.scrollStaffMenuTo("State Explorer"));
    ASSERT_TRUE(app.driver->tap("State Explorer"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("userData") && app.driver->findByText("mivell"); }))
        << "the app state's fields are listed";
    EXPECT_NE(app.driver->findByText("restorableClassState?"), nullptr) << "fields never stored are listed too";
    ASSERT_TRUE(app.driver->tap("mivell"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("analytics") != nullptr; }));
    ASSERT_TRUE(app.scrollStaffMenuTo("secretMenu"));
    ASSERT_TRUE(app.driver->tap("secretMenu"));
    // The question mark belongs to the optional field, not to a missing value: this one is set and
    // still carries it.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("customBackendURL?") != nullptr; }));
    EXPECT_NE(app.driver->findByText(address), nullptr) << "the custom address is the row's subtitle";
    EXPECT_NE(app.driver->findByText("Mivell.SecretMenuState.AugurelBackendEndpoint.custom"), nullptr);
    app.runner->advance(1);
    app.picture("secret-menu", "state-explorer-secret-menu");
}
