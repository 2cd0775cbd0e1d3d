// The staff menu through the device screen page, with two sets of local
// services: the menu held open on the tab bar, "Custom Backend URL" set to
// the second backend, the menu closed, and the next backend request (the
// set-up when the app comes back to the foreground) going there.
#include "App/Tests/RunCommand/PageSupport.hpp"
#include "Tools/LocalServices/LocalServices.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using namespace PageRoads;

namespace {

constexpr const char* kStaffMenuRoad = "page-staff-menu";

std::size_t setUps(const LocalServices::Services& services) {
    const auto received = services.received(LocalServices::Service::backend);
    return static_cast<std::size_t>(std::count_if(received.begin(), received.end(), [](const auto& request) {
        return request.path == "/v2/users/setup" && request.status == 200;
    }));
}

using StaffMenuPage = PageRoad;

TEST_F(StaffMenuPage, TheCustomBackendURLTakesTheNextRequest) {
    LocalServices::Options options;
    options.kestrinKey = "staff-menu-road-signing-key";
    auto first = LocalServices::Services::start(options);
    auto second = LocalServices::Services::start(options);
    ASSERT_TRUE(first && second);
    const fs::path settings = home / "first-services";
    ASSERT_TRUE(first->writeSettings(settings));
    // The app trusts the authorities of both.
    const fs::path both = home / "both-ca.pem";
    {
        std::ofstream out(both, std::ios::trunc);
        out << readFile(first->caFile()) << '\n' << readFile(second->caFile()) << '\n';
    }
    LaunchScript script(home, /*fresh=*/true,
                        {"ZAVE_SETTINGS_FILE=" + (settings / "Info.json").string(), "ZAVE_EXTRA_CA_FILE=" + both.string()});
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    EXPECT_GE(setUps(*first), 1u) << "the app set up with the first backend";
    EXPECT_EQ(setUps(*second), 0u);

    // One finger held on the bottom strip of the screen opens the staff menu.
    ASSERT_TRUE(page.hold(195, 830, [&] { return page.find("Augurel").has_value(); })) << "the staff menu opened";
    page.pictureChanged(3);
    page.save(kStaffMenuRoad, "staff-menu");
    ASSERT_TRUE(page.clickUntil("Augurel", "Custom Backend URL"));
    page.pictureChanged(3);
    page.save(kStaffMenuRoad, "backend-endpoints");

    // The address, typed into the alert the switch asks with.
    const std::string address = second->baseURL(LocalServices::Service::backend);
    ASSERT_TRUE(page.clickUntil("Custom Backend URL", "New URL")) << "the address is asked for";
    ASSERT_TRUE(page.waitFor("https://")) << "the alert's empty field";
    ASSERT_TRUE(page.click("https://"));
    page.type(address);
    ASSERT_TRUE(page.waitFor(address)) << "the typed address is in the field";
    page.save(kStaffMenuRoad, "custom-address-typed");
    ASSERT_TRUE(page.clickUntil("Ok", "Action successful")) << "the restart is offered";
    page.pictureChanged(3);
    page.save(kStaffMenuRoad, "restart-offered");
    // Staff keep the app running.
    ASSERT_TRUE(page.click("Cancel"));
    ASSERT_TRUE(page.waitGone("Action successful"));
    page.pictureChanged(3);
    page.save(kStaffMenuRoad, "custom-backend-on");
    ASSERT_TRUE(page.click("Done"));
    ASSERT_TRUE(page.waitGone("Custom Backend URL")) << "the staff menu closed";
    ASSERT_TRUE(page.waitFor("home.courseCard"));
    page.save(kStaffMenuRoad, "menu-closed");

    // The next backend request: the set-up when the app comes back.
    const std::size_t firstSetUps = setUps(*first);
    ASSERT_TRUE(page.clickButton("background"));
    page.pictureChanged(3);
    ASSERT_TRUE(page.clickButton("foreground"));
    EXPECT_TRUE(chromium.waitFor([&] { return setUps(*second) >= 1; }, 30)) << "the second backend received the set-up";
    EXPECT_EQ(setUps(*first), firstSetUps) << "the first backend no longer hears from the app";
    ASSERT_TRUE(page.waitFor("home.courseCard"));
    page.save(kStaffMenuRoad, "after-the-next-request");
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

// "Pin SecretMenu" puts the round button over the app: drawn on the page,
// opening the menu when clicked, and leaving every touch beside it to the app.
TEST_F(StaffMenuPage, ThePinnedButtonIsDrawnOverTheAppAndOpensTheMenu) {
    constexpr const char* road = "page-staff-button";
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    EXPECT_FALSE(page.find("secretMenu.fab")) << "no button before it is pinned";
    ASSERT_TRUE(page.hold(195, 830, [&] { return page.find("Augurel").has_value(); })) << "the staff menu opened";
    const auto pin = page.find("Pin SecretMenu");
    ASSERT_TRUE(pin);
    // The row's switch sits at its right end.
    ASSERT_TRUE(page.clickAt(390 - 16 - 25, pin->y));
    page.quiet();
    page.save(road, "pinned-in-the-menu");
    // The button shows while the menu does not.
    ASSERT_TRUE(page.click("Done"));
    ASSERT_TRUE(page.waitGone("Augurel")) << "the staff menu closed";
    ASSERT_TRUE(page.waitFor("secretMenu.fab")) << "the button is on screen once pinned";
    ASSERT_TRUE(page.waitFor("home.courseCard"));
    page.quiet();
    page.save(road, "button-over-home");

    // The button is drawn: its dark disc where the app shows it, on the page's picture.
    const auto fab = page.find("secretMenu.fab");
    ASSERT_TRUE(fab);
    EXPECT_EQ(fab->width, 50);
    const auto shown = page.pixel(fab->x + 12, fab->y);
    ASSERT_TRUE(shown);
    EXPECT_LT(shown->red + shown->green + shown->blue, 60)
        << "the button's black disc is drawn: " << shown->red << " " << shown->green << " " << shown->blue;

    // A click beside the button reaches the app: the profile tab opens.
    ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou")) << "the tab bar under the button's window";
    ASSERT_TRUE(page.find("secretMenu.fab")) << "the button stays pinned";
    // A click on the button opens the menu.
    ASSERT_TRUE(page.clickUntil("secretMenu.fab", "Augurel")) << "the button opens the staff menu";
    page.quiet();
    page.save(road, "menu-from-the-button");
    EXPECT_FALSE(page.find("secretMenu.fab")) << "the button gives way to the menu";
    ASSERT_TRUE(page.click("Done"));
    ASSERT_TRUE(page.waitGone("Augurel"));
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
