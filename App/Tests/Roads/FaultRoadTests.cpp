// Faults on the way through the app: a content document that arrives broken,
// and the app killed in the middle of a class. Each launch is a child process;
// the launches of one road share the phone's data folder.
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Player/Live/LiveVC.hpp"
#include "App/UI/Player/LiveStreaming/LiveStreamingView.hpp"
#include "App/UI/Player/Live/LiveView.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;
using Roads::LaunchedApp;

namespace {

// Three deployments that differ in their number of poses, so that the poses
// on the phone tell which one the app is using.
LocalServices::Deployment deployment(std::int64_t id) {
    LocalServices::Deployment made;
    made.id = id;
    made.content = SampleContent::standard();
    made.content.poses = 310 + 10 * static_cast<int>(id);
    made.timestamp = 1780272000 + 86400.0 * static_cast<double>(id - 1);
    return made;
}

LocalServices::Options withDeployments(const std::vector<std::int64_t>& ids, std::int64_t published) {
    LocalServices::Options options;
    options.deployments.clear();
    for (auto id : ids)
        if (id != published) options.deployments.push_back(deployment(id));
    options.deployments.push_back(deployment(published)); // the last one is published
    return options;
}

fs::path home() { return std::getenv(Roads::homeVariable); }

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// A content document that arrives broken: "unreadable", JSON that is not
// content; "malformed", an answer that is not JSON at all.
LocalServices::Fault brokenDocument(const std::string& kind) {
    LocalServices::Fault fault;
    if (kind == "malformed") {
        fault.kind = LocalServices::Fault::Kind::malformedBody;
    } else {
        fault.kind = LocalServices::Fault::Kind::status;
        fault.status = 200;
        fault.body = R"({"pose": []})";
    }
    return fault;
}

std::string documentPath(std::int64_t id) { return "/public/content/" + std::to_string(id) + "/en.json"; }

int requestsFor(const LaunchedApp& app, const std::string& path) {
    int count = 0;
    for (const auto& request : app.services->received(LocalServices::Service::content))
        if (request.path == path) ++count;
    return count;
}

// The pose identifiers on the phone, in order, one per line.
std::string posesOnThePhone(const LaunchedApp& app) {
    std::set<std::string> sorted;
    for (const auto& [id, pose] : app.state()->mivell.remoteContents().resources.poses) sorted.insert(id.rawValue);
    std::string ids;
    for (const auto& id : sorted) ids += id + "\n";
    return ids;
}

std::optional<std::int64_t> deploymentOnThePhone(const LaunchedApp& app) {
    const auto& metadata = app.state()->mivell.remoteContents().metadata;
    return metadata ? std::optional<std::int64_t>(metadata->deploymentId) : std::nullopt;
}

// The file in which the app records a deployment it refused, anywhere in the
// phone's data; empty when there is none.
std::string refusedDeployment() {
    for (const auto& entry : fs::recursive_directory_iterator(home()))
        if (entry.path().filename() == "refused_deployment") return readText(entry.path());
    return "";
}

// Settles until the tab bar shows the home list; a legal update presented over
// it is dismissed. Fails if the set-up screen ever shows its error on the way.
void reachHome(LaunchedApp& app, const std::string& road) {
    bool errorShown = false;
    ASSERT_TRUE(app.until([&] {
        if (auto setup = app.rootAs<AppSetupVC>(); setup && setup->modellableView()->errorTitle->alpha() == 1)
            errorShown = true;
        return app.root() == "mainTabbar";
    })) << app.root();
    EXPECT_FALSE(errorShown) << "the set-up showed its error";
    auto bar = app.rootAs<MainTabbar>();
    ASSERT_NE(bar, nullptr);
    if (app.top() == "legalUpdate") {
        app.picture(road, "legal-update");
        bar->dismiss(false, nullptr);
        app.runner->settle();
    }
    ASSERT_TRUE(app.until([&] { return app.driver->findByIdentifier("home.list") != nullptr; }))
        << "the home list is on screen";
}

// The course's next class and the day's class, as the app generated them.
struct GeneratedClasses {
    std::optional<Models::ZaveClass> course, daily;
};

GeneratedClasses generated(const LaunchedApp& app) {
    GeneratedClasses classes;
    const auto& courses = *app.state()->userData.courses;
    if (const auto* started = courses.currentStartedCourse()) {
        if (started->progress >= 0 && started->progress < static_cast<std::int64_t>(started->classes.size()))
            classes.course = started->classes[static_cast<std::size_t>(started->progress)];
    }
    if (courses.dailyClass) classes.daily = courses.dailyClass->zaveClass;
    return classes;
}

// Every sequence of the class is a clip of the content on the phone.
void expectPlayable(const LaunchedApp& app, const Models::ZaveClass& zaveClass) {
    const auto& sequences = app.state()->mivell.remoteContents().resources.sequences;
    EXPECT_FALSE(zaveClass.sequences.empty());
    for (const auto& id : zaveClass.sequences) EXPECT_TRUE(sequences.contains(id)) << id.rawValue << " is not in the content";
}

// What the course picker leaves behind: the first course of the content
// started at its first class.
struct StartCourseAtItsFirstClass final : Vornic::StateUpdater<AppState> {
    explicit StartCourseAtItsFirstClass(Models::ContentID focus) : focus(std::move(focus)) {}
    Models::ContentID focus;
    void updateState(AppState& state) const override {
        auto& courses = state.userData.courses.mutate();
        courses.startedCourses.wrappedValue.clear();
        auto& started = courses.startedCourses.wrappedValue[focus];
        started.focusId = focus;
        started.progress = 0;
        courses.currentCourseFocusId = focus;
    }
};

// A first launch through the set-up to the home screen of an onboarded user
// with a started course (set-up dispatched, not the road under test).
void onboardedAtHome(LaunchedApp& app, const std::string& road) {
    app.launch();
    ASSERT_TRUE(app.until([&] { return app.root() == "onboarding"; })) << app.root();
    app.finishOnboarding();
    reachHome(app, road);
    const auto& focuses = app.state()->mivell.remoteContents().resources.sortedFocuses;
    ASSERT_FALSE(focuses.empty()) << "no course in the content";
    app.delegate->store->dispatch(StartCourseAtItsFirstClass(focuses.front().id));
    // The generator is filled from the content while the app loads: the
    // classes are asked for again until it is.
    int polls = 0;
    ASSERT_TRUE(app.until([&] {
        const auto classes = generated(app);
        if (classes.course && classes.daily) return true;
        if (polls++ % 20 == 0) {
            app.delegate->store->dispatch(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt));
            app.delegate->store->dispatch(ClassLogic::GenerateDailyClassIfNeeded());
        }
        return false;
    })) << "the classes were not generated from the content";
}

// The user's data as JSON text, to compare launches; the coach's current
// message is left out, since every launch may bring a new one.
std::string userDataJSON(const LaunchedApp& app) {
    Models::UserData user = app.state()->userData;
    user.messageState = {};
    auto encoded = Foundation::JSONEncoder().encodeToString(user);
    return encoded ? *encoded : "not encodable";
}

// Opens the course class from the home screen: its details, with Start.
void openCourseClass(LaunchedApp& app, const std::string& road) {
    app.picture(road, "home");
    ASSERT_TRUE(app.until([&] { return app.driver->findByIdentifier("home.courseCard") != nullptr; }))
        << app.driver->dumpTree();
    ASSERT_TRUE(app.driver->tap("home.courseCard"));
    ASSERT_TRUE(app.until([&] { return app.top() == "classDetails"; })) << app.top();
    ASSERT_TRUE(app.until([&] { return app.driver->findByIdentifier("classDetails.start") != nullptr; }))
        << app.driver->dumpTree();
    app.picture(road, "class-details");
}

} // namespace

// --- Parents ------------------------------------------------------------------

// A first launch keeps good content; a newer deployment then arrives broken
// (`fault`, see brokenDocument), the app keeps the good content, and takes the
// deployment `fixedAgain` once the content service has good content again.
void walkBrokenDocumentRoad(const std::string& fault, const std::string& fixedAgain) {
    const fs::path phone = TestSupport::sandboxRoot() / ("phone-" + fault);
    fs::create_directories(phone);
    writeText(phone / "fault", fault);
    writeText(phone / "fixed", fixedAgain);
    ASSERT_EQ(Roads::runChild("FaultChild.DISABLED_GoodContent", phone), 0);
    ASSERT_EQ(Roads::runChild("FaultChild.DISABLED_BrokenDocument", phone), 0);
    ASSERT_EQ(Roads::runChild("FaultChild.DISABLED_GoodAgain", phone), 0);
    EXPECT_EQ(Roads::runChild("FaultChild.DISABLED_NewContentInUse", phone), 0);
}

// JSON that does not read as content is refused for good: its deployment is
// not fetched again, and the next deployment is taken.
TEST(FaultRoad, AnUnreadableContentDocumentIsRefusedAndTheLastGoodContentKept) {
    walkBrokenDocumentRoad("unreadable", "3");
}

// An answer that is not JSON at all is a failed transfer (a proxy's page, say):
// the same deployment is fetched again and taken once it is good.
TEST(FaultRoad, ADocumentThatIsNotJSONKeepsTheLastGoodContentUntilItArrivesWhole) {
    walkBrokenDocumentRoad("malformed", "2");
}

// A class killed while it plays comes back on the next launch at its place,
// with everything else the user had.
TEST(FaultRoad, AClassKilledWhilePlayingIsResumableOnTheNextLaunch) {
    EXPECT_EQ(Roads::killWhenReadyThenRun("FaultChild.DISABLED_PlayThenWait", "FaultChild.DISABLED_ResumeAfterKill",
                                          TestSupport::sandboxRoot() / "phone", 120),
              0);
}

// A returning user whose launch meets a failing backend loses nothing: the
// tabs come back with the user's data and content.
TEST(FaultRoad, ABackendDownAtALaterLaunchLosesNothing) {
    const fs::path phone = TestSupport::sandboxRoot() / "phone";
    fs::create_directories(phone);
    ASSERT_EQ(Roads::runChild("FaultChild.DISABLED_GoodContent", phone), 0);
    EXPECT_EQ(Roads::runChild("FaultChild.DISABLED_BackendDown", phone), 0);
}

// --- Children: the broken content document -----------------------------------

TEST(FaultChild, DISABLED_GoodContent) {
    LaunchedApp app(withDeployments({1}, 1));
    onboardedAtHome(app, "fault-content-first-launch");
    ASSERT_EQ(deploymentOnThePhone(app), 1);
    const std::string poses = posesOnThePhone(app);
    ASSERT_EQ(std::count(poses.begin(), poses.end(), '\n'), deployment(1).content.poses);
    const auto classes = generated(app);
    ASSERT_TRUE(classes.course) << "the course class was generated from the content";
    ASSERT_TRUE(classes.daily) << "the daily class was generated from the content";
    writeText(home() / "poses", poses);
    writeText(home() / "user", userDataJSON(app));
    ASSERT_TRUE(Foundation::UserDefaults::standard()->synchronize());
}

TEST(FaultChild, DISABLED_BrokenDocument) {
    const std::string kind = readText(home() / "fault");
    const std::string road = "fault-content-" + kind;
    LaunchedApp app(withDeployments({1, 2}, 2));
    app.services->injectFault(LocalServices::Service::content, documentPath(2), brokenDocument(kind));
    app.launch();
    reachHome(app, road);
    // The newer document was fetched, and did not replace the good one.
    ASSERT_TRUE(app.until([&] { return requestsFor(app, documentPath(2)) > 0; })) << "the newer document was not asked for";
    if (kind == "unreadable") {
        EXPECT_TRUE(app.until([&] { return refusedDeployment() == "2"; })) << "the refusal is kept: " << refusedDeployment();
    }
    app.runner->settle();
    EXPECT_EQ(deploymentOnThePhone(app), 1);
    EXPECT_EQ(posesOnThePhone(app), readText(home() / "poses")) << "the same poses as before";
    EXPECT_EQ(userDataJSON(app), readText(home() / "user")) << "the user's data and classes as before";
    if (kind == "malformed") {
        EXPECT_EQ(refusedDeployment(), "") << "a failed transfer is not a refused document";
    }

    const auto classes = generated(app);
    ASSERT_TRUE(classes.course);
    ASSERT_TRUE(classes.daily);
    expectPlayable(app, *classes.course);
    expectPlayable(app, *classes.daily);
    openCourseClass(app, road);
    EXPECT_EQ(app.root(), "mainTabbar");
    ASSERT_TRUE(Foundation::UserDefaults::standard()->synchronize());
}

TEST(FaultChild, DISABLED_GoodAgain) {
    const std::string kind = readText(home() / "fault");
    const std::int64_t fixed = std::stoll(readText(home() / "fixed"));
    LaunchedApp app(withDeployments({1, 2, 3}, fixed));
    if (fixed != 2) {
        // The refused deployment is still broken; it must not be asked for again.
        app.services->injectFault(LocalServices::Service::content, documentPath(2), brokenDocument(kind));
    }
    app.launch();
    reachHome(app, "fault-content-" + kind + "-good-again");
    EXPECT_EQ(posesOnThePhone(app), readText(home() / "poses")) << "the last good content comes up first";
    // The good deployment is fetched behind the screen and kept for the next launch.
    EXPECT_TRUE(app.until([&] { return deploymentOnThePhone(app) == fixed; })) << "still on " << *deploymentOnThePhone(app);
    EXPECT_EQ(requestsFor(app, documentPath(fixed)), 1);
    if (fixed != 2) {
        EXPECT_EQ(requestsFor(app, documentPath(2)), 0) << "the refused deployment was fetched again";
    }
    EXPECT_EQ(app.root(), "mainTabbar");
    ASSERT_TRUE(Foundation::UserDefaults::standard()->synchronize());
}

TEST(FaultChild, DISABLED_NewContentInUse) {
    const std::string kind = readText(home() / "fault");
    const std::int64_t fixed = std::stoll(readText(home() / "fixed"));
    LaunchedApp app(withDeployments({1, 2, 3}, fixed));
    app.launch();
    reachHome(app, "fault-content-" + kind + "-new-content");
    EXPECT_EQ(deploymentOnThePhone(app), fixed);
    const std::string poses = posesOnThePhone(app);
    EXPECT_EQ(std::count(poses.begin(), poses.end(), '\n'), deployment(fixed).content.poses) << "the new content is in use";
    EXPECT_EQ(requestsFor(app, documentPath(fixed)), 0) << "the kept document is not fetched again";
    // The course class made from the older content still opens. (Its clips
    // are those of the older content: a deployment that drops them leaves
    // the class naming clips it no longer has.)
    ASSERT_TRUE(generated(app).course);
    openCourseClass(app, "fault-content-" + kind + "-new-content");
}

// --- Children: the class killed while playing -----------------------------------

namespace {

// Every clip of the content plays for this long on the media engine's clock,
// which follows the phone's manual clock.
constexpr double clipSeconds = 10;

void clipsOfKnownLength(const LaunchedApp& app) {
    for (const auto& [id, sequence] : app.state()->mivell.remoteContents().resources.sequences) {
        AVFoundation::AVURLAsset::setDuration(sequence.appDefined.playlistURL, AVFoundation::CMTime::seconds(clipSeconds));
        AVFoundation::AVURLAsset::setNaturalSize(sequence.appDefined.playlistURL, {1688, 780});
    }
    AVFoundation::AVEngineDriver::followMainClock(true);
}

std::shared_ptr<Player::LiveVC> liveScreen(const LaunchedApp& app) {
    auto window = app.runner->keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return std::dynamic_pointer_cast<Player::LiveVC>(controller);
}

// The live screen, its clips loaded and its intro closed, playing.
std::shared_ptr<Player::LiveVC> playingLiveScreen(LaunchedApp& app, const std::string& road) {
    std::shared_ptr<Player::LiveVC> live;
    EXPECT_TRUE(app.until([&] {
        live = liveScreen(app);
        return live && !live->localState().isVideoLoading;
    })) << app.top();
    if (!live) return nullptr;
    app.picture(road, "live-intro");
    if (app.state()->uiState.live.shouldShowIntroVideo) {
        EXPECT_TRUE(app.driver->tap("live.introVideo"));
    }
    EXPECT_TRUE(app.until([&] { return app.state()->uiState.live.videoIsPlaying; })) << "the class does not play";
    return live;
}

// Resumes the class the coach offers on home; the live screen once it plays,
// else null with the failure recorded.
std::shared_ptr<Player::LiveVC> resumeOffered(LaunchedApp& app, const std::string& road) {
    if (!app.until([&] { return app.driver->findByText("Resume Class") != nullptr; })) {
        ADD_FAILURE() << "no Resume Class offered:\n" << app.driver->dumpTree();
        return nullptr;
    }
    app.picture(road, "home-resume-offered");
    EXPECT_TRUE(app.driver->tap("Resume Class"));
    if (!app.until([&] { return app.top() == "live"; })) {
        ADD_FAILURE() << "the live screen is not in front: " << app.top();
        return nullptr;
    }
    return playingLiveScreen(app, road);
}

// The saved place in the class as seconds from its start.
double savedClassTime(const RestorableClassState& saved) {
    return static_cast<double>(saved.currentSequenceIndex) * clipSeconds + saved.currentTimeInSequence;
}

fs::file_time_type defaultsWritten() {
    std::error_code error;
    return fs::last_write_time(Foundation::UserDefaults::standard()->filePath(), error);
}

} // namespace

TEST(FaultChild, DISABLED_PlayThenWait) {
    const std::string road = "fault-killed-class";
    LaunchedApp app;
    onboardedAtHome(app, road);
    app.nameAndCoach();
    clipsOfKnownLength(app);
    openCourseClass(app, road);
    ASSERT_TRUE(app.driver->tap("classDetails.start"));
    ASSERT_TRUE(app.until([&] { return app.top() == "live"; })) << app.top();
    auto live = playingLiveScreen(app, road);
    ASSERT_NE(live, nullptr);

    // Two clips and a half, a second at a time.
    for (int second = 0; second < 25; ++second) {
        app.runner->advance(1);
        app.runner->settle();
    }
    ASSERT_TRUE(app.until([&] {
        const auto& saved = app.state()->restorableClassState;
        return saved && saved->currentSequenceIndex >= 2;
    })) << "the class did not get past its second clip";
    // A tap brings up the controls over the playing class.
    ASSERT_TRUE(app.driver->tap("live.video"));
    ASSERT_TRUE(app.until([&] { return app.state()->uiState.live.shouldShowControls; }));
    app.picture(road, "live-playing");
    // The app keeps its state on its own while the class plays: one more
    // stretch of the class reaches the disk without being asked to.
    const auto before = defaultsWritten();
    app.runner->advance(0.5);
    ASSERT_TRUE(app.untilAdvancing([&] { return defaultsWritten() != before; }, 0.05))
        << "the state was not written while the class played";
    // The write seen may be of a state some clock steps old: a save takes its
    // state when it starts. With the clock standing still the class stops
    // moving, and the save of the newest state, already under way, reaches the
    // disk; the kill then loses only what a kill at this moment would.
    auto lastWrite = defaultsWritten();
    ASSERT_TRUE(app.until(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const auto now = defaultsWritten();
            return std::exchange(lastWrite, now) == now;
        },
        30))
        << "the state kept being written with the class standing still";
    const auto saved = *app.state()->restorableClassState;
    writeText(home() / "focus", app.state()->userData.courses->currentCourseFocusId->rawValue);
    writeText(home() / "ready.part", std::to_string(savedClassTime(saved)));
    fs::rename(home() / "ready.part", home() / "ready");
    // Killed here by the parent, the class still on screen.
    for (;;) ::pause();
}

TEST(FaultChild, DISABLED_ResumeAfterKill) {
    const std::string road = "fault-killed-class-next-launch";
    const double killedAt = std::stod(readText(home() / "ready"));
    LaunchedApp app;
    app.launch();
    // Nothing the user had is lost.
    const auto user = app.state()->userData;
    EXPECT_TRUE(user.onboarding.passed);
    EXPECT_EQ(user.onboarding.name, std::optional<std::string>("Mara"));
    EXPECT_EQ(user.onboarding.chosenCoach, std::optional<Models::Coach>(Models::Coach::secondCoach));
    EXPECT_EQ(user.userLevel, 2.5);
    EXPECT_TRUE(user.reminderPreferences.remindersEnabled);
    EXPECT_EQ(user.reminderPreferences.reminderHours, 7);
    EXPECT_EQ(user.reminderPreferences.reminderMinutes, 30);
    ASSERT_NE(user.courses->currentStartedCourse(), nullptr);
    const auto& course = *user.courses->currentStartedCourse();
    EXPECT_EQ(course.focusId.rawValue, readText(home() / "focus"));
    EXPECT_EQ(course.progress, 0) << "a class that was not finished does not count";

    // The class is kept where it was, give or take the last moment before the kill.
    ASSERT_TRUE(app.state()->restorableClassState) << "the class was not kept";
    const auto saved = *app.state()->restorableClassState;
    ASSERT_LT(static_cast<std::size_t>(course.progress), course.classes.size());
    EXPECT_EQ(saved.unfinishedClass, course.classes[static_cast<std::size_t>(course.progress)]) << "the course class";
    EXPECT_GE(saved.currentSequenceIndex, 2);
    EXPECT_LE(savedClassTime(saved), killedAt);
    EXPECT_GE(savedClassTime(saved), killedAt - 1) << "more than the last moment was lost";

    reachHome(app, road);
    clipsOfKnownLength(app);
    // The coach offers the class again.
    auto live = resumeOffered(app, road);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->localState().zaveClass, std::optional<Models::ZaveClass>(saved.unfinishedClass));
    EXPECT_EQ(live->localState().sequenceIndexToRestore, std::optional<std::int64_t>(saved.currentSequenceIndex));
    EXPECT_NEAR(live->modellableView()->videoPlayerView->currentClassTime(), savedClassTime(saved), 0.5)
        << "the class starts again where it was";
    for (int second = 0; second < 3; ++second) {
        app.runner->advance(1);
        app.runner->settle();
    }
    EXPECT_TRUE(app.until([&] { return savedClassTime(*app.state()->restorableClassState) > savedClassTime(saved) + 2; }))
        << "the resumed class goes on from its place";
    ASSERT_TRUE(app.driver->tap("live.video"));
    ASSERT_TRUE(app.until([&] { return app.state()->uiState.live.shouldShowControls; }));
    app.picture(road, "live-resumed");
}

// --- Children: the backend down at a later launch ------------------------------

TEST(FaultChild, DISABLED_BackendDown) {
    const std::string road = "fault-backend-down-later";
    LaunchedApp app(withDeployments({1}, 1));
    LocalServices::Fault fault;
    fault.status = 500;
    fault.body = R"({"error":"down"})";
    app.services->injectFault(LocalServices::Service::backend, "/v2/users/setup", fault);
    app.launch();
    EXPECT_EQ(userDataJSON(app), readText(home() / "user")) << "the kept data comes back as it was";
    // The user has the settings of the earlier launch: the set-up does not
    // stop on the failing backend, and no error screen is shown.
    reachHome(app, road);
    ASSERT_TRUE(app.until([&] {
        for (const auto& request : app.services->received(LocalServices::Service::backend))
            if (request.path == "/v2/users/setup" && request.status == 500) return true;
        return false;
    })) << "the backend was not asked";
    ASSERT_TRUE(app.until([&] { return app.driver->findByIdentifier("home.courseCard") != nullptr; }));
    app.picture(road, "home-with-the-backend-down");
    EXPECT_EQ(userDataJSON(app), readText(home() / "user")) << "nothing the user had is lost";
    EXPECT_EQ(posesOnThePhone(app), readText(home() / "poses"));
}

// --- The class left for later, resumed in another course -----------------------

// A course class left with "finish later", another course taken, and the class
// resumed after a relaunch counts for the course it was played in.
TEST(FaultRoad, AClassResumedAfterAChangeOfCourseCountsForItsOwnCourse) {
    const fs::path phone = TestSupport::sandboxRoot() / "phone-resumed-course";
    fs::create_directories(phone);
    ASSERT_EQ(Roads::runChild("FaultChild.DISABLED_FinishLaterThenChangeCourse", phone), 0);
    EXPECT_EQ(Roads::runChild("FaultChild.DISABLED_ResumeInTheOtherCourse", phone), 0);
}

namespace {

// Shows the live screen's quit popup and taps `choice` on it.
void quitWith(LaunchedApp& app, const std::string& choice) {
    ASSERT_TRUE(app.driver->tap("live.video"));
    ASSERT_TRUE(app.until([&] { return app.state()->uiState.live.shouldShowControls; }));
    ASSERT_TRUE(app.driver->tap("live.close"));
    ASSERT_TRUE(app.until([&] { return app.driver->findByIdentifier(choice) != nullptr; })) << app.driver->dumpTree();
    ASSERT_TRUE(app.driver->tap(choice));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("classFeedback.option.1") != nullptr; }))
        << app.top();
}

} // namespace

TEST(FaultChild, DISABLED_FinishLaterThenChangeCourse) {
    const std::string road = "fault-finish-later";
    LaunchedApp app;
    onboardedAtHome(app, road);
    // The coach who offers the class again at the next launch.
    app.nameAndCoach();
    clipsOfKnownLength(app);
    const auto first = *app.state()->userData.courses->currentCourseFocusId;
    openCourseClass(app, road);
    ASSERT_TRUE(app.driver->tap("classDetails.start"));
    ASSERT_TRUE(app.until([&] { return app.top() == "live"; })) << app.top();
    ASSERT_NE(playingLiveScreen(app, road), nullptr);
    for (int second = 0; second < 12; ++second) app.runner->advance(1);
    quitWith(app, "live.quitClass");
    if (HasFatalFailure()) return;
    // Unfinished: "I'll finish it later" first, then the chat closes.
    ASSERT_TRUE(app.driver->tap("classFeedback.option.1"));
    ASSERT_TRUE(app.until([&] {
        return app.state()->uiState.classFeedback.selectedFeedback == Models::ClassFeedback::finishLater;
    }));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("classFeedback.close") != nullptr; }));
    ASSERT_TRUE(app.driver->tap("classFeedback.close"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "mainTabbar"; })) << app.top();
    ASSERT_TRUE(app.state()->restorableClassState) << "the class is kept for later";
    EXPECT_EQ(app.state()->restorableClassState->unfinishedClass.focusId, first);

    // Set-up outside the road (the picker has roads of its own): another
    // course taken, its first class generated.
    const auto& focuses = app.state()->mivell.remoteContents().resources.sortedFocuses;
    ASSERT_GE(focuses.size(), 2u);
    const auto second = focuses[1].id;
    app.delegate->store->dispatch(CoursePickerLogic::StartNewCourse(second, Models::ClassDuration::m15));
    ASSERT_TRUE(app.until([&] {
        const auto* current = app.state()->userData.courses->currentStartedCourse();
        return current && current->focusId == second && current->classes.size() == 1;
    })) << "the second course did not start";
    writeText(home() / "first", first.rawValue);
    writeText(home() / "second", second.rawValue);
    ASSERT_TRUE(Foundation::UserDefaults::standard()->synchronize());
}

TEST(FaultChild, DISABLED_ResumeInTheOtherCourse) {
    const std::string road = "fault-resumed-in-another-course";
    const Models::ContentID first(readText(home() / "first")), second(readText(home() / "second"));
    LaunchedApp app;
    app.launch();
    reachHome(app, road);
    clipsOfKnownLength(app);
    const auto course = [&](const Models::ContentID& id) {
        return app.state()->userData.courses->startedCourses.wrappedValue.at(id);
    };
    ASSERT_EQ(app.state()->userData.courses->currentCourseFocusId, second);
    ASSERT_TRUE(app.state()->restorableClassState);
    const Models::ZaveClass played = app.state()->restorableClassState->unfinishedClass;
    const Models::UserData before = app.state()->userData;

    auto live = resumeOffered(app, road);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->localState().zaveClass, std::optional<Models::ZaveClass>(played));
    live.reset();
    app.runner->advance(2);
    quitWith(app, "live.quitAndComplete");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.driver->tap("classFeedback.option.2"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("classFeedback.emoji.2") != nullptr; }));
    ASSERT_TRUE(app.driver->tap("classFeedback.emoji.2"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("classFeedback.close") != nullptr; }));
    ASSERT_TRUE(app.driver->tap("classFeedback.close"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "mainTabbar"; })) << app.top();
    ASSERT_TRUE(app.until([&] { return !app.state()->restorableClassState; })) << "nothing is left to resume";

    EXPECT_EQ(course(first).progress, before.courses->startedCourses.wrappedValue.at(first).progress + 1)
        << "the course the class was played in moves on";
    EXPECT_EQ(course(second).progress, before.courses->startedCourses.wrappedValue.at(second).progress)
        << "the course taken since is untouched";
    Models::UserData expected = before;
    UserLevelLogic::updateAfterFeedback(
        expected, Models::ClassFeedback::ok,
        app.state()->mivell.remoteContents().resources.focuses.at(first).appDefined.progressionMultiplier, played.duration);
    EXPECT_DOUBLE_EQ(app.state()->userData.userLevel, expected.userLevel) << "the level follows the played class";
    app.picture(road, "home-after-the-resumed-class");
}
