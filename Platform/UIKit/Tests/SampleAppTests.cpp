/*
 * Launches the sample app in a runner and walks one path through it with a driver: home, detail
 * and back, the alert, then the settings tab and home again. Each step starts from the state the
 * one before left, so the appearance count and status text depend on the order. Trees and texts
 * check structure, and reference pictures check drawing.
 */
#include "SampleApp.hpp"

#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace UIKit;

namespace {

// Reference pictures live beside this file.
std::filesystem::path reference(const char* name) {
    return std::filesystem::path(ZAVE_UIKIT_TESTS_DIR) / "References" / name;
}

// The tolerance is a fraction: 0.002 lets 0.2% of the pixels differ. A mismatch is reported
// without ending the test, so later steps still run.
void expectPicture(const Driver& driver, const char* name) {
    auto result = driver.compareWithReference(reference(name), 1, 0.002);
    EXPECT_TRUE(result.matches) << name << " differs in " << result.difference * 100 << "% of pixels; the new picture is "
                                << result.written;
}

} // namespace

TEST(SampleApp, DrivenEndToEnd) {
    Runner runner;
    Driver driver(runner);
    auto app = std::make_shared<SampleApp::AppDelegate>();
    ASSERT_TRUE(runner.launch(app));

    // Frames are relative to the parent. Home's content starts at 47 + 44 = 91, under the bar, and
    // runs on behind the tab bar; two tabs share 390 as 195 each. The status label prints no text
    // while it is empty.
    EXPECT_EQ(driver.dumpTree(), R"(UIWindow (0,0,390,844)
  UIView (0,0,390,844)
    UIView (0,0,390,844)
      UIView (0,91,390,753) bg=#EDF2FAFF
        SampleApp::Label (20,24,350,30) text="Welcome"
        SampleApp::Button (20,74,350,44) id="home.next" text="Next" bg=#3366D9FF
        SampleApp::Button (20,134,350,44) id="home.alert" text="Delete all" bg=#D94040FF
        SampleApp::Label (20,194,350,30) id="home.status"
      UIView (0,0,390,47) bg=#F7F7F7FF
      UINavigationBar (0,47,390,44) bg=#F7F7F7FF
        BarTitleView (172,0,46,44) text="Home"
    UITabBar (0,761,390,83) bg=#F7F7F7FF
      TabButton (0,0,195,49) id="tab.home" text="Home"
      TabButton (195,0,195,49) id="tab.settings" text="Settings"
)");
    expectPicture(driver, "sample-home.png");
    EXPECT_EQ(app->home->appearances, 1);

    // A push onto the navigation stack, and back.
    ASSERT_TRUE(driver.tap("home.next"));
    ASSERT_NE(driver.findByIdentifier("detail.card"), nullptr);
    EXPECT_EQ(driver.findByText("Detail")->accessibilityIdentifier(), "") << "the bar shows the pushed title";
    ASSERT_TRUE(driver.tap("Back"));
    EXPECT_EQ(driver.findByIdentifier("detail.card"), nullptr);
    EXPECT_EQ(app->home->appearances, 2);

    // The alert, its buttons in order, and the handler's effect.
    ASSERT_TRUE(driver.tap("home.alert"));
    // Lets the presentation run its full duration, so the picture shows the alert at rest.
    runner.advance(UIViewController::transitionDuration);
    expectPicture(driver, "sample-alert.png");
    auto dump = driver.dumpTree();
    auto cancel = dump.find("text=\"Cancel\""), del = dump.find("text=\"Delete\"");
    ASSERT_NE(cancel, std::string::npos);
    ASSERT_NE(del, std::string::npos);
    EXPECT_LT(cancel, del);
    // The tap's result is left unchecked; what counts is that no detail screen was pushed.
    driver.tap("home.next");
    EXPECT_EQ(driver.findByIdentifier("detail.card"), nullptr) << "the alert covers the screen";
    ASSERT_TRUE(driver.tap("Delete"));
    runner.advance(UIViewController::transitionDuration);
    // The match is on the whole text: home's "Delete all" button is still there and must not be
    // found.
    EXPECT_EQ(driver.findByText("Delete"), nullptr);
    EXPECT_EQ(app->home->status->text, "Deleted");
    EXPECT_NE(driver.findByText("Deleted"), nullptr);

    // The other tab.
    ASSERT_TRUE(driver.tap("tab.settings"));
    EXPECT_NE(driver.findByText("Privacy"), nullptr);
    EXPECT_EQ(driver.findByIdentifier("home.next"), nullptr);
    ASSERT_TRUE(driver.tap("tab.home"));
    EXPECT_NE(driver.findByIdentifier("home.next"), nullptr);
}
