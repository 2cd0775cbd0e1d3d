#pragma once

// The app as a person runs it: scripts/launch-local against this build, the
// app used through its device screen page in headless Chromium, stopped
// with a signal. Clicks land where the page reports views show (GET
// /element), drags move the mouse with its button held, typing goes
// through the page's keyboard handling.
#include "Tools/TestSupport/HeadlessChromium.hpp"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace PageRoads {

// The launch script in its own process group, as a terminal starts a command.
class LaunchScript {
public:
    // `environment` ("NAME=VALUE") comes on top of this process's own.
    LaunchScript(const std::filesystem::path& home, bool fresh, const std::vector<std::string>& environment = {});
    ~LaunchScript();
    LaunchScript(const LaunchScript&) = delete;
    LaunchScript& operator=(const LaunchScript&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t group() const { return pid_; }
    // What the script and the app wrote to standard error.
    std::string log() const;
    // The page's address once the app has printed it.
    std::optional<std::string> address(double seconds);
    // Waits for the script to end: its exit status (none after `seconds`).
    std::optional<int> exitStatus(double seconds);

private:
    bool readFor(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = 0;
    int out_ = -1;
    bool exited_ = false;
    std::string output_;
    std::filesystem::path log_;
};

// Sends `signal` (to the whole group, as Ctrl-C in a terminal, or to the
// script alone) and expects the script to end with `status` and no process
// of the group to be left; prints how long the stop took.
void expectCleanStop(LaunchScript& script, int signal, bool toGroup, int status);

// A view as the page reports it, in the phone's points: its centre and size,
// and the centre of the part of it the screen shows (where a person touches
// it: a view that reaches out of a box that clips it shows only in the box).
struct Element {
    double x = 0, y = 0, width = 0, height = 0;
    double shownX = 0, shownY = 0;
    double top() const { return y - height / 2; }
    double bottom() const { return y + height / 2; }
    double left() const { return x - width / 2; }
    double right() const { return x + width / 2; }
};

// The phone's screen on the page, touched where the app lays out its views.
class Page {
public:
    explicit Page(TestSupport::HeadlessChromium& chromium) : chromium_(chromium) {}

    bool shown();
    // The view of that identifier (else text) on the phone's screen, if it is.
    std::optional<Element> find(const std::string& name);
    bool waitFor(const std::string& name, double seconds = 30);
    bool waitGone(const std::string& name, double seconds = 30);
    // A click on the picture at the centre of the part of the view it shows.
    bool click(const std::string& name);
    // A click at a point of the phone's screen.
    bool clickAt(double x, double y);
    // Clicks `name` once it is shown until `next` is (the first click can
    // land while a change of screen still ignores touches).
    ::testing::AssertionResult clickUntil(const std::string& name, const std::string& next, double seconds = 30);
    // A click on one of the page's own buttons ("shake", "background", "foreground").
    bool clickButton(const std::string& id);
    // The mouse pressed at `from`, moved in `steps` to `to`, released there
    // (after holding it still `hold` seconds: a drag that does not fling).
    bool drag(double fromX, double fromY, double toX, double toY, int steps = 12, double hold = 0);
    void type(const std::string& text);
    void pressReturn();
    void pressBackspace(int times = 1);
    // Holds the mouse on the phone's screen at a point until `done` holds.
    bool hold(double x, double y, const std::function<bool()>& done);
    // The colour the page's picture shows at a point of the phone's screen.
    struct Colour {
        int red = 0, green = 0, blue = 0;
    };
    std::optional<Colour> pixel(double x, double y);
    // Whether the page's picture changed since the last look, waiting for it.
    bool pictureChanged(double seconds = 20);
    // Waits until the picture has not changed for `still` seconds (at most
    // `seconds` in all): an animation has ended; whether it did.
    bool quiet(double still = 1, double seconds = 10);
    // Waits until the page shows the newest picture the server has.
    bool settled();
    // Saves the picture as the page shows it once it has settled, as
    // "<road>/<NN>-<step>.png" among the road pictures.
    void save(const std::string& road, const std::string& step);

private:
    // Where the phone's picture is drawn in the window, and its size per point.
    struct Box {
        double left = 0, top = 0, scale = 1;
    };
    std::optional<Box> box();
    // Waits until the app has handled every touch, key and button the page
    // sent so far (the page sends them one after another).
    void delivered();
    void key(const std::string& key, const std::string& code, int virtualKey);

    TestSupport::HeadlessChromium& chromium_;
    std::string shownPicture_;
};

// What the sample content the local services serve holds, by name.
struct SampleNames {
    struct Focus {
        std::string id, name;
    };
    struct Pose {
        std::string name, level;
    };
    std::vector<Focus> focuses; // by id
    std::vector<Pose> poses;
    std::vector<std::string> dailyClasses;
};
const SampleNames& sampleNames();

// What the control interface of the services the launch script started in
// `home` answers to GET `path` (with its token, over HTTPS trusting their
// authority); nothing when it cannot be reached or does not answer 200.
std::optional<std::string> servicesControl(const std::filesystem::path& home, const std::string& path);

// The JSON document a file of the app's data folder holds ("" when none).
std::string readFile(const std::filesystem::path& path);

// What the app's English strings say under `key`, each "%@" replaced by
// the next of `arguments`.
std::string appString(const std::string& key, const std::vector<std::string>& arguments = {});

// Each road: its own data folder, its own browser, its own launch.
class PageRoad : public ::testing::Test {
protected:
    void SetUp() override;
    // Prints how long the road took.
    void TearDown() override;

    // Launches the script and opens its page.
    void open(LaunchScript& script);
    // Welcome, then the privacy banner accepted when consent is still to be
    // given, up to the coach picker.
    void getStarted(const std::string& road);
    // From the coach picker to the tab bar: the second coach, `name`, and
    // the chat's answers; the course is the second of the sample content's
    // by id, brought to the middle with a swipe. Saves a picture of each
    // question of the chat when `road` is given; `atTheCourses` runs while
    // the chat shows the courses, before one is chosen; `shown` is what the
    // name field holds of the typed name where that differs from it. The
    // course's name.
    std::string answerTheChat(const std::string& name, const std::string& road = {},
                              const std::function<void()>& atTheCourses = {}, const std::string& shown = {});
    // A fresh launch walked through the onboarding to the tab bar.
    void onboard(LaunchScript& script, const std::string& road = {});
    // Home's list dragged up, as a person does, until the day's class tile
    // shows whole above the tab bar (its lower part lies under the bar at
    // first): the tile, or none when it never showed.
    std::optional<Element> showTheDaysClass();

    static constexpr const char* kAcceptConsent = "Accept and continue";

    std::filesystem::path home;
    TestSupport::HeadlessChromium chromium;
    Page page{chromium};
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
};

} // namespace PageRoads

namespace PageRoads {

// What the control interface answers to POST `path` with the JSON `body`;
// nothing when it cannot be reached or does not answer 200.
std::optional<std::string> servicesControlPost(const std::filesystem::path& home, const std::string& path,
                                               const std::string& body);
// GET when `postBody` is none, else POST with it.
std::optional<std::string> servicesControlRequest(const std::filesystem::path& home, const std::string& path,
                                                  const std::optional<std::string>& postBody);

// zave-local-services started by the road itself, for roads whose services
// must be set up before the app's first request or outlive a launch of the
// app. Its settings lie where the launch script keeps its own, so that
// servicesControl(home, ...) reaches it; the script, given environment(),
// starts the app alone against it. Stopped with SIGTERM at the end.
class ServicesProcess {
public:
    explicit ServicesProcess(const std::filesystem::path& home);
    ~ServicesProcess();
    ServicesProcess(const ServicesProcess&) = delete;
    ServicesProcess& operator=(const ServicesProcess&) = delete;

    // Whether the services wrote their settings within a minute.
    bool started() const { return ready_; }
    // For LaunchScript: the settings file and what services.env holds.
    std::vector<std::string> environment() const;
    std::string log() const;

private:
    pid_t pid_ = 0;
    bool ready_ = false;
    std::filesystem::path home_, log_;
};

// The child process of `parent` whose program is called `name`, if one is running.
std::optional<pid_t> childProcess(pid_t parent, const std::string& name);

} // namespace PageRoads

#include <nlohmann/json_fwd.hpp>

namespace PageRoads {

// The "action_info" of each user action named `kind` that the tracking
// service accepted from the app, oldest first.
std::vector<nlohmann::json> trackedUserActions(const std::filesystem::path& home, const std::string& kind);

} // namespace PageRoads
