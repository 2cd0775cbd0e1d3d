/*
 * Tests the HTTP server that shows an emulated phone's screen to a browser, first with plain
 * requests and then with a headless Chromium. The first test checks which requests are answered
 * and which are refused. The second clicks the picture in the browser and expects the app to move
 * to another screen. There the browser works on its own thread while the test thread keeps the
 * runner going, and the two meet through an atomic flag and a join.
 */
#include "SampleApp.hpp"

#include "Platform/UIKit/DeviceScreenServer.hpp"
#include "Platform/UIKit/Driver.hpp"
#include "Platform/UIKit/Runner.hpp"

#include "Tools/TestSupport/HeadlessChromium.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

using namespace UIKit;

TEST(DeviceScreen, ServesOnlyLoopbackHostsAndActionsFromThePage) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    httplib::Client client("127.0.0.1", server.port());
    struct Case {
        const char* method;
        const char* path;
        httplib::Headers headers;
        int status;
    };
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    for (const auto& c : std::vector<Case>{
             {"GET", "/", {}, 200},
             {"GET", "/", {{"Host", "attacker.example:" + std::to_string(server.port())}}, 403},
             {"GET", "/", {{"Host", "127.0.0.1"}}, 403},
             {"POST", "/shake", {}, 403},
             {"POST", "/shake", {{"X-Zave-Screen", "1"}, {"Origin", "http://attacker.example"}}, 403},
             {"POST", "/touch?phase=began&x=oops&y=1", {{"X-Zave-Screen", "1"}}, 400},
             {"GET", "/element", {}, 400},
         }) {
        auto result = std::string(c.method) == "GET" ? client.Get(c.path, c.headers) : client.Post(c.path, c.headers, "", "text/plain");
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << " " << c.path;
    }
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("width=\"390\" height=\"844\""), std::string::npos) << "shown at the phone's size";
}

TEST(DeviceScreen, AClickOnTheAppsButtonChangesTheScreenThePageShows) {
    if (!TestSupport::HeadlessChromium::installed())
        GTEST_SKIP() << "chromium is not installed (" << TestSupport::HeadlessChromium::program << ")";
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    Driver driver(runner);
    auto app = std::make_shared<SampleApp::AppDelegate>();
    ASSERT_TRUE(runner.launch(app));
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    auto button = driver.findByIdentifier("home.next");
    ASSERT_TRUE(button);
    CGPoint target = driver.screenCenter(*button);
    const CGSize size = button->bounds().size;

    std::atomic<bool> finished{false};
    std::string failure, before, after, found, missing;
    // The strings are written by this thread and read by the test thread only after join, so they
    // need no lock. Each way out sets finished, or runUntil below would wait out its limit.
    std::thread browser([&] {
        auto fail = [&](std::string why) {
            failure = std::move(why);
            finished = true;
        };
        TestSupport::HeadlessChromium chromium;
        if (!chromium.start(TestSupport::sandboxRoot() / "chromium")) return fail("chromium did not start");
        if (auto problem = chromium.open("http://127.0.0.1:" + std::to_string(server.port()) + "/")) return fail(*problem);
        if (!chromium.waitFor([&] { return !(before = chromium.imageChecksum("screen")).empty(); }))
            return fail("the page never showed the screen");
        httplib::Client client("127.0.0.1", server.port());
        if (auto answer = client.Get("/element?name=home.next")) found = answer->body;
        if (auto answer = client.Get("/element?name=nothing.here")) missing = std::to_string(answer->status);
        auto origin = chromium.elementOrigin("screen");
        if (!origin) return fail("no picture position");
        // The target is in phone points; adding it to the picture's corner works because the page
        // shows the phone at 390 by 844, one pixel to a point.
        chromium.click(origin->first + target.x, origin->second + target.y);
        if (!chromium.waitFor([&] {
                after = chromium.imageChecksum("screen");
                return !after.empty() && after != before;
            }))
            return fail("the picture did not change after the click");
        finished = true;
    });
    runner.runUntil([&] { return finished.load(); }, 120);
    browser.join();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_NE(after, before);
    char expected[160];
    // x and y are the centre of the button, not its corner, as target comes from screenCenter.
    std::snprintf(expected, sizeof expected, "{\"x\":%.1f,\"y\":%.1f,\"width\":%.1f,\"height\":%.1f}", target.x,
                  target.y, size.width, size.height);
    EXPECT_EQ(found, expected) << "the page tells where a view is";
    EXPECT_EQ(missing, "404");
    EXPECT_NE(driver.findByIdentifier("detail.card"), nullptr) << "the click pushed the detail screen";
}
