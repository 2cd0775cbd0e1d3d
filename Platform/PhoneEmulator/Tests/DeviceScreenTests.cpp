/*
 * Runs the emulated phone and its screen server inside the test process and talks to the server as
 * a page would, over HTTP or through a headless browser. Where a request needs the app, the test's
 * thread turns the main loop with runUntil while a second thread sends the requests and sets an
 * atomic flag at its end. That second thread also writes plain strings and vectors, which the
 * test's thread reads only after the join. Served pictures are decoded from BMP and sampled at two
 * pixels to the point.
 */
#include "Platform/UIKit/Tests/SampleApp.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/PhoneEmulator/DeviceScreenServer.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"

#include "Tools/TestSupport/HeadlessChromium.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace UIKit;

namespace {

// The pixels of a picture the page is served: a top-down 32-bit BMP file
// (none for any other bytes), each pixel a 0xAARRGGBB word.
struct ServedPicture {
    // Sizes are in pixels, not points; rows follow each other with no gap, the top one first.
    int width = 0, height = 0;
    std::vector<std::uint32_t> words;
    // Takes no care of the range: x must lie in 0 to width - 1 and y in 0 to height - 1.
    std::uint32_t at(int x, int y) const { return words[static_cast<std::size_t>(y) * width + x]; }
};

// Takes a file only when its header agrees with its own length, so a cut-off download or an error
// text gives nullopt and not a partial picture.
std::optional<ServedPicture> servedPicture(const std::string& file) {
    // Reads a little-endian 32-bit number from its highest byte down: the bytes 36 00 00 00 (hex)
    // give 54. The cast to unsigned char keeps bytes from 0x80 up from spreading their sign over
    // the higher bits. It reads four bytes from `at` without a check, so the length must have been
    // tested first.
    auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(file[at + i]);
        return value;
    };
    // 54 bytes are the 14-byte file header and the 40-byte info header after it. The length is
    // tested first, since the reads after it reach up to byte 29. The number at 2 is the file's
    // length as the header tells it.
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0 || number(2) != file.size()) return std::nullopt;
    const std::uint32_t offset = number(10);
    // A BMP stored top row first has a negative height, so the sign is turned here: -1688 becomes
    // 1688. A bottom-up file comes out negative and is refused by the check below.
    const int width = static_cast<int>(number(18)), height = -static_cast<int>(number(22));
    // Bytes 28 and 29 hold the bits per pixel. At 32 bits a row needs no padding, so the pixels
    // must fill the rest of the file exactly: 780 x 1688 takes 5,266,560 bytes after the offset.
    // The width is widened to size_t before multiplying, so the product is not formed in int.
    if ((static_cast<unsigned char>(file[28]) | static_cast<unsigned char>(file[29]) << 8) != 32 || width <= 0 ||
        height <= 0 || offset + std::size_t(width) * height * 4 != file.size())
        return std::nullopt;
    ServedPicture picture{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    // The file keeps a pixel's bytes as blue, green, red, alpha; copied as they are on a
    // little-endian machine they read as the word 0xAARRGGBB.
    std::memcpy(picture.words.data(), file.data() + offset, picture.words.size() * 4);
    return picture;
}

} // namespace

// No one turns the main loop during these requests, as the test's own thread waits in the client.
// Each answer must therefore come without work on the main queue; one that needed it would leave
// the client waiting.
TEST(DeviceScreen, ServesOnlyLoopbackHostsAndActionsFromThePage) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    // Port 0 lets the system choose a free port, so tests do not collide; port() then tells the
    // one chosen, or 0 if the server could not take one.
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
    // The Host must name both the loopback address and the port: the bare address is refused. An
    // action needs the X-Zave-Screen header, and a foreign Origin is refused even with it.
    // Coordinates must be finite numbers with nothing after them: 1e999 is too large for a double,
    // and "1.5px" leaves "px" over. A refused caller gets 403, a malformed request 400.
    for (const auto& c : std::vector<Case>{
             {"GET", "/", {}, 200},
             {"GET", "/", {{"Host", "attacker.example:" + std::to_string(server.port())}}, 403},
             {"GET", "/", {{"Host", "127.0.0.1"}}, 403},
             {"POST", "/shake", {}, 403},
             {"POST", "/memoryWarning", {}, 403},
             {"POST", "/shake", {{"X-Zave-Screen", "1"}, {"Origin", "http://attacker.example"}}, 403},
             {"POST", "/touch?phase=began&x=oops&y=1", {{"X-Zave-Screen", "1"}}, 400},
             {"POST", "/touch?phase=moved&x=nan&y=nan", {{"X-Zave-Screen", "1"}}, 400},
             {"POST", "/touch?phase=moved&x=1&y=inf", {{"X-Zave-Screen", "1"}}, 400},
             {"POST", "/touch?phase=moved&x=1e999&y=1", {{"X-Zave-Screen", "1"}}, 400},
             {"POST", "/touch?phase=moved&x=1.5px&y=1", {{"X-Zave-Screen", "1"}}, 400},
             {"GET", "/element", {}, 400},
         }) {
        auto result = std::string(c.method) == "GET" ? client.Get(c.path, c.headers) : client.Post(c.path, c.headers, "", "text/plain");
        // The result is empty when no answer came at all, so this must stop the test before the
        // status is read.
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << " " << c.path;
    }
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    // The page gives the picture's size in points, half the pixel size of the BMP it shows.
    EXPECT_NE(page->body.find("width=\"390\" height=\"844\""), std::string::npos) << "shown at the phone's size";
}

// Goes the whole way round: the button's place is taken from the driver, turned into window
// coordinates, clicked in the browser, and the effect looked for both in the page's picture and in
// the app's views.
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
    // Taken before the browser's thread starts, so that thread works with copies and does not
    // touch the views while the main loop runs.
    CGPoint target = driver.screenCenter(*button);
    const CGSize size = button->bounds().size;

    std::atomic<bool> finished{false};
    std::string failure, before, after, found, missing;
    std::thread browser([&] {
        // Every early end goes through here, because setting `finished` is what ends runUntil
        // below; without it a failure would cost the full 120 seconds. The text is written before
        // the flag.
        auto fail = [&](std::string why) {
            failure = std::move(why);
            finished = true;
        };
        TestSupport::HeadlessChromium chromium;
        if (!chromium.start(TestSupport::sandboxRoot() / "chromium")) return fail("chromium did not start");
        if (auto problem = chromium.open("http://127.0.0.1:" + std::to_string(server.port()) + "/")) return fail(*problem);
        // The checksum is empty as long as the page has no picture. Storing it within the
        // condition keeps the very value that ended the wait.
        if (!chromium.waitFor([&] { return !(before = chromium.imageChecksum("screen")).empty(); }))
            return fail("the page never showed the screen");
        httplib::Client client("127.0.0.1", server.port());
        if (auto answer = client.Get("/element?name=home.next")) found = answer->body;
        if (auto answer = client.Get("/element?name=nothing.here")) missing = std::to_string(answer->status);
        // The window is 1000 high: the whole phone is drawn in it, scaled down.
        auto box = chromium.evaluate(
            "(() => { const b = document.getElementById('screen').getBoundingClientRect();"
            " return [b.left, b.top, b.width, b.bottom <= window.innerHeight ? 1 : 0].join(' '); })()");
        // The script answers with four numbers in one string: left, top, width and 1 or 0 for
        // whether the bottom edge is within the window. Fewer than four read means there is no
        // usable position.
        double left = 0, top = 0, width = 0;
        int inside = 0;
        if (!box || std::sscanf(box->c_str(), "%lf %lf %lf %d", &left, &top, &width, &inside) != 4)
            return fail("no picture position");
        if (!inside) return fail("the phone reaches below the window: " + *box);
        // 390 is the phone's full width in points, so the page may shrink the picture but not
        // enlarge it; under 300 it would be smaller than the window calls for.
        if (width > 390 || width < 300) return fail("the phone is drawn " + std::to_string(width) + " wide");
        // Window pixels for each point of the phone. Drawn 351 wide the scale is 0.9, and a target
        // 195 points across is clicked 175.5 to the right of the picture's left edge. One scale
        // serves both directions, as the picture keeps its proportions.
        const double scale = width / 390;
        chromium.click(left + target.x * scale, top + target.y * scale);
        // The click's effect comes later than the click, so the checksum is asked for again until
        // it differs; an empty one, for a moment without a picture, does not count as a change.
        if (!chromium.waitFor([&] {
                after = chromium.imageChecksum("screen");
                return !after.empty() && after != before;
            }))
            return fail("the picture did not change after the click");
        finished = true;
    });
    // The main loop has to turn while the browser works, since the app handles the click there.
    // Joining first would leave this thread blocked and the click without effect.
    runner.runUntil([&] { return finished.load(); }, 120);
    browser.join();
    // Looked at only after the join: `failure` is a plain string that belongs to the browser's
    // thread until then.
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_NE(after, before);
    char expected[240];
    // The x and y told are the view's centre, not its corner. Nothing clips this button, so the
    // part shown repeats the same four numbers.
    std::snprintf(expected, sizeof expected,
                  "{\"x\":%.1f,\"y\":%.1f,\"width\":%.1f,\"height\":%.1f,"
                  "\"shown\":{\"x\":%.1f,\"y\":%.1f,\"width\":%.1f,\"height\":%.1f}}",
                  target.x, target.y, size.width, size.height, target.x, target.y, size.width, size.height);
    EXPECT_EQ(found, expected) << "the page tells where a view is";
    EXPECT_EQ(missing, "404");
    EXPECT_NE(driver.findByIdentifier("detail.card"), nullptr) << "the click pushed the detail screen";
}

// A view that stands out of a box that clips it shows only within the box:
// the page tells that part beside the whole view, and a click there reaches
// the view. A view the box hides whole shows nowhere; one whose box does not
// clip shows whole.
TEST(DeviceScreen, TheElementIsThePartOfTheViewTheScreenShows) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    Driver driver(runner);
    auto app = std::make_shared<SampleApp::AppDelegate>();
    ASSERT_TRUE(runner.launch(app));
    auto window = runner.keyWindow();
    ASSERT_TRUE(window);
    enum class Clip { bounds, mask, none };
    struct Case {
        const char* name;
        Clip clip;
        CGRect box, inner;
        const char* expected;
        bool touched;
    };
    // In the first case the box covers x from 200 to 300 and the inner view, placed at -200 within
    // it, covers 0 to 280: its centre is 140 and its width 280. Only 200 to 280 is left inside the
    // box, which is 80 wide around 240. Downwards the view runs from 305 to 335, within the box's
    // 300 to 340, so the centre is 320 and the height stays 30.
    const std::vector<Case> cases{
        {"clip.bounds", Clip::bounds, {200, 300, 100, 40}, {-200, 5, 280, 30},
         R"({"x":140.0,"y":320.0,"width":280.0,"height":30.0,"shown":{"x":240.0,"y":320.0,"width":80.0,"height":30.0}})", true},
        {"clip.mask", Clip::mask, {200, 400, 100, 40}, {-200, 5, 280, 30},
         R"({"x":140.0,"y":420.0,"width":280.0,"height":30.0,"shown":{"x":240.0,"y":420.0,"width":80.0,"height":30.0}})", true},
        // Clipped away whole: nothing shows, so nothing answers (404).
        {"clip.hidden", Clip::bounds, {200, 500, 100, 40}, {-200, 100, 50, 30}, "", false},
        // Shown whole outside a box that does not clip, where a touch misses
        // it (the box does not hold that point): not answered either.
        {"clip.none", Clip::none, {200, 600, 100, 40}, {-200, 5, 280, 30}, "", false},
    };
    std::vector<std::shared_ptr<UIView>> inners;
    for (const auto& c : cases) {
        auto box = std::make_shared<UIView>(c.box);
        if (c.clip == Clip::bounds) box->setClipsToBounds(true);
        if (c.clip == Clip::mask) {
            auto mask = std::make_shared<CALayer>();
            // A mask's frame is in the box's own coordinates, so it starts at 0, 0 and not at the
            // box's place in the window.
            mask->frame = CGRect(0, 0, c.box.width(), c.box.height());
            box->layer().mask = mask;
        }
        auto inner = std::make_shared<UIView>(c.inner);
        inner->setAccessibilityIdentifier(c.name);
        box->addSubview(inner);
        // The boxes are 40 high and stand 100 apart, so none covers another and each case is
        // judged alone.
        window->addSubview(box);
        inners.push_back(inner);
    }
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    std::atomic<bool> finished{false};
    // Sized beforehand, so the page's thread fills the place with the case's index, and a request
    // without an answer leaves its own place empty and does not shift the rest.
    std::vector<std::string> found(cases.size());
    std::thread page([&] {
        httplib::Client client("127.0.0.1", server.port());
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (auto answer = client.Get(std::string("/element?name=") + cases[i].name)) found[i] = answer->body;
        finished = true;
    });
    runner.runUntil([&] { return finished.load(); }, 60);
    page.join();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(found[i], cases[i].expected);
        // A click where the view shows reaches it (where it shows at all).
        const auto at = found[i].find(R"("shown":)");
        double x = 0, y = 0;
        // Reading starts at "shown", so the point is the centre of the visible part. For
        // clip.bounds that is 240, 320; the whole view's centre, 140, 320, lies outside the box
        // and would miss. An answer without that part goes to the else branch, which only the
        // untouched cases may reach.
        if (at != std::string::npos &&
            std::sscanf(found[i].c_str() + at, R"("shown":{"x":%lf,"y":%lf)", &x, &y) == 2)
            EXPECT_EQ(window->hitTest(CGPoint{x, y}, nullptr) == inners[i], cases[i].touched);
        else
            EXPECT_FALSE(cases[i].touched);
    }
}

// Relies on the version being a number that goes up by one with each new picture: an unchanged
// number proves that nothing was drawn, and a request with `after` is held until the number passes
// it.
TEST(DeviceScreen, APictureIsMadeOnlyWhenTheScreenChangedAndReachesAWaitingPage) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    Driver driver(runner);
    auto app = std::make_shared<SampleApp::AppDelegate>();
    ASSERT_TRUE(runner.launch(app));
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    auto button = driver.findByIdentifier("home.next");
    ASSERT_TRUE(button);

    std::atomic<bool> finished{false}, idleWorkDone{false}, recoloured{false};
    std::string first, afterIdleWork, waited, picture, launch;
    double waitedSeconds = -1;
    std::thread page([&] {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(30);
        // With after=0 this waits for the first picture. The pause then lets the drawing that
        // follows a launch settle, and the version is read again, so that `first` is the resting
        // value the later checks compare with.
        if (auto answer = client.Get("/version?after=0")) first = answer->body;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (auto answer = client.Get("/version")) first = answer->body;
        // Main-queue work that draws nothing new leaves the picture as it is.
        for (int i = 0; i < 20; ++i)
            Dispatch::DispatchQueue::main().async([] {});
        // Gives the main loop time to run the twenty empty blocks, and to draw if it wrongly took
        // them for a change, before the version is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        idleWorkDone = true;
        if (auto answer = client.Get("/version")) afterIdleWork = answer->body;
        // A page waiting for a newer picture gets it once the screen changes.
        const auto asked = std::chrono::steady_clock::now();
        // The change is put off by 0.2 seconds so that the request below is already waiting when
        // it comes. It runs on the main queue because views are changed there, while this thread
        // is held in the request.
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.2, [&] {
            button->setBackgroundColor(UIColor(0, 0.5, 0, 1));
            recoloured = true;
        });
        if (auto answer = client.Get(("/version?after=" + first).c_str())) waited = answer->body;
        waitedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        if (auto answer = client.Get("/screen.bmp")) picture = answer->body;
        if (auto answer = client.Get("/launch")) launch = answer->body;
        finished = true;
    });
    runner.runUntil([&] { return finished.load(); }, 60);
    page.join();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(idleWorkDone);
    EXPECT_NE(first, "0") << "a first picture";
    EXPECT_EQ(afterIdleWork, first) << "work that changed nothing made no new picture";
    EXPECT_TRUE(recoloured);
    // Exactly one more: the single recolouring makes a single picture. A higher number would mean
    // the screen was drawn again without need.
    EXPECT_EQ(waited, std::to_string(std::stoull(first) + 1)) << "the change reached the waiting request";
    // The change comes 0.2 seconds after the request is made; 0.15 leaves room for timing, yet an
    // answer given at once would fail.
    EXPECT_GE(waitedSeconds, 0.15) << "the request waited for the change";
    const auto decoded = servedPicture(picture);
    ASSERT_TRUE(decoded);
    // The phone's 390 x 844 points at two pixels each.
    EXPECT_EQ(decoded->width, 780);
    EXPECT_EQ(decoded->height, 1688);
    const auto centre = driver.screenCenter(*button);
    // Four points in from the button's left edge at half its height, which keeps the sample on the
    // background and off what is drawn around the centre. Points are doubled to pixels below.
    const double left = centre.x - button->bounds().width() / 2 + 4;
    const std::uint32_t pixel = decoded->at(static_cast<int>(left * 2), static_cast<int>(centre.y * 2));
    EXPECT_EQ(pixel >> 24, 0xFFu) << "the screen is opaque";
    // Green is the second byte of the word. 0.5 of 255 is 127.5, hence 128 with a little room for
    // rounding.
    EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 128, 2) << "the picture shows the change";

    // The launch's steps, each marked once and in the order they happen.
    const char* steps[] = {"librariesLoaded", "launchBegan", "delegateFinished", "laidOut", "firstFrameDrawn",
                           "firstFrameEncoded"};
    long long previous = 0;
    for (const char* step : steps) {
        const auto at = launch.find(std::string("\"") + step + "\":");
        ASSERT_NE(at, std::string::npos) << step << " in " << launch;
        // Skips the name, its two quotes and the colon: for laidOut that is 7 + 3 characters.
        // stoll then reads digits up to the first other character.
        const long long value = std::stoll(launch.substr(at + std::strlen(step) + 3));
        EXPECT_GT(value, 0) << step << " was marked";
        // Equal marks are allowed, as two steps may fall within the same tick of the clock.
        EXPECT_GE(value, previous) << step << " follows the step before it";
        previous = value;
    }
}

// A screen is drawn at most once a refresh: a change that comes in a refresh
// already drawn is drawn when the next one begins, with no more work to wake
// the main loop.
TEST(DeviceScreen, AChangeInARefreshAlreadyDrawnIsDrawnInTheNext) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    Driver driver(runner);
    ASSERT_TRUE(runner.launch(std::make_shared<SampleApp::AppDelegate>()));
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    auto button = driver.findByIdentifier("home.next");
    ASSERT_TRUE(button);
    const auto centre = driver.screenCenter(*button);
    // The same spot as a pixel: four points inside the button's left edge, at half its height,
    // doubled.
    const int x = static_cast<int>((centre.x - button->bounds().width() / 2 + 4) * 2), y = static_cast<int>(centre.y * 2);
    // Blue is the lowest byte of the word. It alone tells the two changes apart: the first colour
    // has none, the second has 0.5, about 128. Bytes that are no picture, such as the empty string
    // before the first download, give nullopt.
    auto blueAt = [x, y](const std::string& file) {
        const auto decoded = servedPicture(file);
        return decoded ? std::optional<int>(decoded->at(x, y) & 0xFF) : std::nullopt;
    };
    std::atomic<bool> finished{false};
    std::string picture;
    std::thread page([&] {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(30);
        std::string version = "0";
        if (auto answer = client.Get("/version?after=0")) version = answer->body;
        // Two changes one right after the other: the first is drawn at once,
        // the second (after that drawing) falls in the same refresh.
        Dispatch::DispatchQueue::main().async([&] {
            button->setBackgroundColor(UIColor(0, 0.5, 0, 1));
            Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.002,
                                                       [&] { button->setBackgroundColor(UIColor(0, 0, 0.5, 1)); });
        });
        // The pictures that follow, until the last change shows or none comes for a while.
        for (int i = 0; i < 3; ++i) {
            // The request is held until there is a picture newer than `version`. The same number
            // coming back means the wait ended without one, so there is nothing further to fetch.
            auto answer = client.Get(("/version?after=" + version).c_str());
            if (!answer || answer->body == version) break;
            version = answer->body;
            if (auto served = client.Get("/screen.bmp")) picture = served->body;
            // 100 lies between the first colour's 0 and the second's 128, so the loop goes on past
            // a picture that shows only the first change.
            if (blueAt(picture).value_or(0) > 100) break;
        }
        finished = true;
    });
    runner.runUntil([&] { return finished.load(); }, 90);
    page.join();
    const auto blue = blueAt(picture);
    ASSERT_TRUE(blue) << "a picture followed the changes";
    EXPECT_NEAR(*blue, 128, 2) << "the page shows the last change";
}

// The page's buttons reach the app as the system's events do: its delegate
// is told, and observers of the notification hear it.
TEST(DeviceScreen, ThePagesButtonsReachTheApp) {
    // The counters are atomic because the app raises them on the thread that turns the main loop
    // while the page's thread reads them between requests.
    struct Delegate : SampleApp::AppDelegate {
        std::atomic<int> warnings{0}, backgrounds{0}, foregrounds{0};
        void applicationDidReceiveMemoryWarning(UIApplication&) override { ++warnings; }
        void applicationDidEnterBackground(UIApplication&) override { ++backgrounds; }
        void applicationWillEnterForeground(UIApplication&) override { ++foregrounds; }
    };
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    auto app = std::make_shared<Delegate>();
    ASSERT_TRUE(runner.launch(app));
    std::atomic<int> heard{0};
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::string(UIApplication::didReceiveMemoryWarningNotification), nullptr, nullptr,
        [&](const Foundation::Notification&) { ++heard; });
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);

    struct Case {
        const char* path;
        std::atomic<int>* count;
    };
    const std::vector<Case> cases{{"/memoryWarning", &app->warnings},
                                  {"/background", &app->backgrounds},
                                  {"/foreground", &app->foregrounds},
                                  {"/memoryWarning", &app->warnings}};
    std::vector<int> statuses, counts;
    std::atomic<bool> finished{false};
    std::thread page([&] {
        httplib::Client client("127.0.0.1", server.port());
        for (const auto& c : cases) {
            // The header marks the request as the page's own; without it an action is answered
            // with 403.
            auto answer = client.Post(c.path, {{"X-Zave-Screen", "1"}}, "", "text/plain");
            statuses.push_back(answer ? answer->status : 0);
            // Read straight after the answer, not at the end, so that a server answering before
            // the delegate was called would show up as a count too low.
            counts.push_back(c.count->load());
        }
        finished = true;
    });
    runner.runUntil([&] { return finished.load(); }, 60);
    page.join();
    // The notification centre is shared by the whole process and the observer holds a reference to
    // the local `heard`, so it must go before this test returns.
    Foundation::NotificationCenter::defaultCenter().removeObserver(observer.get());
    // 204 is success without a body; a request with no answer was noted as 0 and fails here.
    EXPECT_EQ(statuses, std::vector<int>(cases.size(), 204));
    // Each answer comes once the app was told.
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 2}));
    EXPECT_EQ(heard.load(), 2) << "observers of the memory warning heard each";
    auto shown = httplib::Client("127.0.0.1", server.port()).Get("/");
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->body.find(">Memory warning</button>"), std::string::npos) << "the page has the button";
}

TEST(DeviceScreen, ASecondServerOnATakenPortIsRefused) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    DeviceScreenServer first(runner, 0);
    ASSERT_NE(first.port(), 0);
    // The first server is still alive here and holds the port. A server that cannot have its port
    // is still constructed and reports port 0.
    DeviceScreenServer second(runner, first.port());
    EXPECT_EQ(second.port(), 0) << "two servers would share the page's port";
}

// A server ended right after it was made ends: its stop may come before
// its listening loop has begun.
TEST(DeviceScreen, AServerEndedAtOnceEnds) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    // Whether the stop comes before the listening loop depends on how the threads are scheduled,
    // so it is tried many times. A stop that got lost would show as a destructor that does not
    // return.
    for (int i = 0; i < 100; ++i) {
        DeviceScreenServer server(runner, 0);
        ASSERT_NE(server.port(), 0);
    }
}

TEST(DeviceScreen, PollsLeftWaitingNeverHoldBackInput) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    auto app = std::make_shared<SampleApp::AppDelegate>();
    ASSERT_TRUE(runner.launch(app));
    // Held by pointer so that it can be ended before the pollers are joined.
    auto server = std::make_unique<DeviceScreenServer>(runner, 0);
    const int port = server->port();
    ASSERT_NE(port, 0);
    // More polls than the server has threads, each for a picture that does
    // not come: pages that went away without the server knowing.
    constexpr int polls = 20;
    std::atomic<int> answered{0};
    std::vector<std::thread> pollers;
    for (int i = 0; i < polls; ++i)
        pollers.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(30);
            // Only proper answers count; a request that fails or runs out of time does not raise
            // the number.
            if (auto answer = client.Get("/version?after=1000000000"); answer && answer->status == 200) ++answered;
        });
    // No picture will reach version 1000000000, so these answers can only come from the server
    // letting older polls go. 17 of the 20 must be answered within 10 seconds, well before the
    // clients' own 30 run out, which leaves at most three held.
    EXPECT_TRUE(runner.runUntil([&] { return answered.load() >= polls - 3; }, 10))
        << "older polls are answered as newer ones come: " << answered.load();
    std::atomic<bool> finished{false};
    int status = 0;
    std::thread page([&] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30);
        if (auto answer = client.Post("/touch?phase=began&x=10&y=10", {{"X-Zave-Screen", "1"}}, "", "text/plain"))
            status = answer->status;
        finished = true;
    });
    EXPECT_TRUE(runner.runUntil([&] { return finished.load(); }, 10)) << "a touch waited behind the polls";
    // Returns at once if the touch was answered. If it was late, this keeps the main loop turning
    // so that the page's thread can still finish and the join below does not block.
    runner.runUntil([&] { return finished.load(); }, 60);
    page.join();
    EXPECT_EQ(status, 204);
    server.reset(); // answers the polls still waiting
    // Must follow the reset: a poll still held would otherwise keep its thread until its own time
    // ran out.
    for (auto& poller : pollers) poller.join();
}

TEST(Runner, BeforeAStopTheWorkDueWithinTheGraceRuns) {
    for (const auto time : {Runner::Time::real, Runner::Time::manual}) {
        Runner runner(PhoneModel::standard(), time);
        bool soon = false, later = false;
        auto late = std::make_shared<std::atomic<bool>>(false); // outlives the test: it is still waiting
        const auto now = Dispatch::DispatchTime::now();
        // Within the grace of 1.0 second the first block falls due at 0.2 and schedules the next
        // for about 0.4, so work added during the run counts too. The block at 30 seconds is far
        // beyond and stays in the queue.
        Dispatch::DispatchQueue::main().asyncAfter(now + 0.2, [&] {
            soon = true;
            // Work that work due soon schedules runs too when it falls due in time.
            Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.2, [&] { later = true; });
        });
        Dispatch::DispatchQueue::main().asyncAfter(now + 30, [late] { *late = true; });
        runner.runWorkDueWithin(1.0);
        EXPECT_TRUE(soon);
        EXPECT_TRUE(later);
        EXPECT_FALSE(*late) << "nothing beyond the grace";
    }
}

// Asks about the same three views in four arrangements, changing only what takes touches or lies
// on top. A view that is drawn but whose place gives the touch to something else is answered with
// 404.
TEST(DeviceScreen, TheElementsAnsweredAreOnlyThoseATouchWouldReach) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    Driver driver(runner);
    auto app = std::make_shared<SampleApp::AppDelegate>();
    ASSERT_TRUE(runner.launch(app));
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    auto button = driver.findByIdentifier("home.next");
    ASSERT_TRUE(button);
    auto window = runner.keyWindow();
    ASSERT_TRUE(window);
    // A screen over the whole window, as a presented one is.
    auto cover = std::make_shared<UIView>(window->bounds());
    cover->setBackgroundColor(UIColor::white());

    // An answer as the chat shows it: its text in a box that takes no
    // touches, in a cell whose own empty content view lies over the box; a
    // touch there lands on the content view and goes to the cell.
    auto cell = std::make_shared<UIView>(CGRect{20, 600, 120, 40});
    auto box = std::make_shared<UIView>(cell->bounds());
    box->setUserInteractionEnabled(false);
    auto text = std::make_shared<UILabel>(CGRect{10, 10, 100, 20});
    text->setText("Answer");
    text->setAccessibilityIdentifier("answer");
    box->addSubview(text);
    cell->addSubview(box);
    cell->addSubview(std::make_shared<UIView>(cell->bounds()));
    window->addSubview(cell);
    // A control in a tray, in a panel that takes touches.
    auto panel = std::make_shared<UIView>(CGRect{200, 600, 120, 40});
    auto tray = std::make_shared<UIView>(panel->bounds());
    auto control = std::make_shared<UIView>(CGRect{10, 10, 100, 20});
    control->setAccessibilityIdentifier("control");
    tray->addSubview(control);
    panel->addSubview(tray);
    window->addSubview(panel);

    // The button's, the answer's and the control's.
    std::vector<std::vector<int>> statuses;
    // Asks for the three names from a thread of its own while this one turns the main loop, then
    // adds one row of statuses, with 0 for a request without an answer. The views are changed only
    // between calls, when no request is running.
    auto ask = [&] {
        std::atomic<bool> finished{false};
        std::vector<int> status;
        std::thread page([&] {
            httplib::Client client("127.0.0.1", server.port());
            for (const char* name : {"home.next", "answer", "control"}) {
                auto answer = client.Get(std::string("/element?name=") + name);
                status.push_back(answer ? answer->status : 0);
            }
            finished = true;
        });
        runner.runUntil([&] { return finished.load(); }, 30);
        page.join();
        statuses.push_back(status);
    };
    ask();
    // Added last, so it lies over everything else in the window and takes every touch.
    window->addSubview(cover);
    ask();
    cover->setUserInteractionEnabled(false); // seen through by touches, as an overlay that passes them on
    ask();
    // Nothing in the cell takes touches now: a touch there goes to the screen
    // under it. The tray takes none, as a leaving screen's views do: a touch
    // on the control goes to the panel, not to it.
    cell->setUserInteractionEnabled(false);
    tray->setUserInteractionEnabled(false);
    ask();
    // One row for each call of `ask`: uncovered, all three are reached; under the cover none is;
    // once the cover lets touches through all are again; with the cell and the tray off only the
    // button remains, as it is in neither.
    EXPECT_EQ(statuses,
              (std::vector<std::vector<int>>{{200, 200, 200}, {404, 404, 404}, {200, 200, 200}, {200, 404, 404}}));
    EXPECT_TRUE(driver.findByIdentifier("home.next")) << "the driver still finds it";
}

TEST(DeviceScreen, AnOutsideAddressGoesToAnotherAppAndThePageSaysWhich) {
    struct Delegate : SampleApp::AppDelegate {
        // A plain vector is enough: the app's callbacks and the checks below both run on the
        // thread that turns the main loop.
        std::vector<std::string> moves;
        void applicationDidEnterBackground(UIApplication&) override { moves.push_back("background"); }
        void applicationWillEnterForeground(UIApplication&) override { moves.push_back("foreground"); }
    };
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    auto app = std::make_shared<Delegate>();
    ASSERT_TRUE(runner.launch(app));
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    auto& application = UIApplication::shared();
    const auto store = *Foundation::URL::string("itms-apps://apps.store/us/app/pages/id1?action=write-review");
    EXPECT_TRUE(application.canOpenURL(store));
    EXPECT_TRUE(application.canOpenURL(*Foundation::URL::string("mailto:help@example.org")));
    EXPECT_FALSE(application.canOpenURL(*Foundation::URL::string("zave://home"))) << "no other app has this scheme";

    // Empty until the completion is called, so a call that never came is told apart from one that
    // said false.
    std::optional<bool> answer;
    application.open(store, {}, [&](bool opened) { answer = opened; });
    // Waits for both moves, since the app is sent away and brought back without anything more from
    // the test.
    EXPECT_TRUE(runner.runUntil([&] { return app->moves.size() >= 2; }, 10));
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_EQ(app->moves, (std::vector<std::string>{"background", "foreground"})) << "away in the other app, then back";

    std::string opened;
    std::atomic<bool> finished{false};
    std::thread page([&] {
        // The address travels in a header of the version's answer, so a page that asks for
        // versions anyway learns of it without another request.
        if (auto version = httplib::Client("127.0.0.1", server.port()).Get("/version"))
            opened = version->get_header_value("X-Zave-Opened");
        finished = true;
    });
    runner.runUntil([&] { return finished.load(); }, 30);
    page.join();
    // The header holds a number, a space and then the whole address, query included; after this
    // one opening the number is 1.
    EXPECT_EQ(opened, "1 " + store.absoluteString());
}
