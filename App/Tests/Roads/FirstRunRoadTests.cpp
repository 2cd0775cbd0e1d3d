// A new user's first run, as a person walks it on the phone: the set-up, the
// welcome screen, the privacy banner, the coach, every question of the chat,
// the tab bar, and the home screen with the day's class and the first class
// of the chosen course, both generated on the phone from the content the local
// content service served.
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"
#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/UIKit/Controls/UIPickerView.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using Roads::LaunchedApp;
using Step = Models::OnboardingData::OnboardingState;

namespace {

constexpr const char* road = "first-run";

// Taps the view with this identifier or text as soon as it is on screen.
bool tapWhenShown(LaunchedApp& app, const std::string& identifierOrText) {
    return app.untilAdvancing([&] { return app.driver->tap(identifierOrText); });
}

std::shared_ptr<Onboarding::OnboardingChatVC> chat(const LaunchedApp& app) {
    return app.rootAs<Onboarding::OnboardingChatVC>();
}

// Waits until the chat asks the question of `step` and its change of screen has ended.
bool chatAt(LaunchedApp& app, Step step) {
    const bool reached = app.untilAdvancing([&] {
        auto screen = chat(app);
        return screen && screen->localState().state == step && app.state()->userData.onboarding.onboardingState() == step;
    });
    // The fade between two steps takes 0.3 s.
    app.runner->advance(0.4);
    app.runner->settle();
    return reached;
}

// Waits for the chat's question of `step`, saves a picture of it, and taps `answer`.
::testing::AssertionResult answerWithTap(LaunchedApp& app, Step step, const std::string& picture, const std::string& answer) {
    if (!chatAt(app, step)) return ::testing::AssertionFailure() << "the chat never asked " << picture << "\n" << app.driver->dumpTree();
    app.picture(road, picture);
    if (!tapWhenShown(app, answer)) return ::testing::AssertionFailure() << "no \"" << answer << "\" on screen\n" << app.driver->dumpTree();
    return ::testing::AssertionSuccess();
}

} // namespace

// --- Parent -------------------------------------------------------------------

TEST(FirstRun, ANewUserAnswersTheChatAndFindsTheDayAndCourseClassesMadeFromTheDownloadedContent) {
    EXPECT_EQ(TestSupport::runChildTest("FirstRunChild.DISABLED_Walk", {}), 0);
}

// --- Child --------------------------------------------------------------------

TEST(FirstRunChild, DISABLED_Walk) {
    // The welcome's movie plays on the phone's clock.
    AVFoundation::AVEngineDriver::followMainClock(true);
    LaunchedApp app;
    app.launch();
    ASSERT_EQ(app.root(), "appSetup");
    app.picture(road, "set-up");

    // The welcome screen.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.root() == "onboarding" && app.driver->findByText("Get Started"); }))
        << app.root() << "\n" << app.driver->dumpTree();
    // The welcome's movie plays behind it.
    ASSERT_TRUE(Roads::playerPicturesSettled(app));
    const auto welcomeMovie = Roads::shownVideo(app);
    ASSERT_FALSE(welcomeMovie.empty()) << "the welcome shows its movie";
    app.picture(road, "welcome");
    app.runner->advance(1);
    ASSERT_TRUE(Roads::playerPicturesSettled(app));
    EXPECT_NE(Roads::shownVideo(app), welcomeMovie) << "the movie moves on";
    ASSERT_TRUE(tapWhenShown(app, "onboarding.getStarted"));

    // A new user has not chosen about tracking yet: the privacy banner comes first.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "TrackingConsentScreen.banner"; }))
        << app.top() << "\n" << app.driver->dumpTree();
    app.picture(road, "privacy-banner");
    ASSERT_TRUE(tapWhenShown(app, "Accept and continue"));

    // The coach.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.root() == "onboardingPickCoach" && app.top() == "onboardingPickCoach"; }))
        << app.top() << "\n" << app.driver->dumpTree();
    app.runner->advance(0.4);
    app.picture(road, "coach-picker");
    ASSERT_TRUE(tapWhenShown(app, "onboarding.coach.1"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.state()->userData.onboarding.chosenCoach == Models::Coach::secondCoach; }));
    app.runner->advance(0.4);
    app.picture(road, "coach-chosen");
    ASSERT_TRUE(tapWhenShown(app, "onboarding.continue"));

    // The name, typed once the keyboard is up, confirmed with return.
    ASSERT_TRUE(chatAt(app, Step::coachSelected)) << app.root() << "\n" << app.driver->dumpTree();
    app.runner->advance(2);
    ASSERT_TRUE(app.driver->type(" Grace Hopper "));
    app.runner->settle();
    app.picture(road, "chat-name");
    ASSERT_TRUE(app.driver->pressReturn());

    ASSERT_TRUE(answerWithTap(app, Step::nameSet, "chat-gender", "I'm female"));

    // The birth year: the wheel starts at "Not set"; a tap on a row above turns it up to that row.
    ASSERT_TRUE(chatAt(app, Step::genderSet));
    app.picture(road, "chat-birth-year");
    ASSERT_TRUE(app.untilAdvancing([&] {
        if (app.driver->tap("1988")) return true;
        // The topmost row the wheel shows.
        auto picker = chat(app)->modellableView()->birthYearSelectionCell()->picker();
        const auto centre = app.driver->screenCenter(*picker);
        app.driver->tap(UIKit::CGPoint{centre.x, centre.y - picker->bounds().height() / 2 + 10});
        return false;
    })) << app.driver->dumpTree();
    app.runner->settle();
    app.picture(road, "chat-birth-year-chosen");
    ASSERT_TRUE(tapWhenShown(app, "Confirm"));

    ASSERT_TRUE(answerWithTap(app, Step::birthYearSet, "chat-level", "Intermediate"));
    ASSERT_TRUE(answerWithTap(app, Step::experienceSet, "chat-studio-class", "Yes"));

    // The course: the row shows the downloaded courses by identifier; the
    // second one is brought to the middle with a swipe and chosen.
    ASSERT_TRUE(chatAt(app, Step::classAttendedSet));
    app.picture(road, "chat-course");
    std::vector<std::pair<std::string, std::string>> courses; // id, name
    for (const auto& [id, focus] : app.state()->mivell.remoteContents().resources.focuses)
        courses.emplace_back(id.rawValue, focus.appDefined.name);
    std::sort(courses.begin(), courses.end());
    ASSERT_GE(courses.size(), 2u);
    const auto& [courseId, courseName] = courses[1];
    auto firstCard = app.driver->findByText(courses[0].second);
    ASSERT_NE(firstCard, nullptr) << app.driver->dumpTree();
    app.driver->pan(app.driver->screenCenter(*firstCard), {-240, 0}, 600);
    app.runner->advance(1);
    app.picture(road, "chat-course-swiped");
    ASSERT_TRUE(tapWhenShown(app, courseName));

    ASSERT_TRUE(answerWithTap(app, Step::coursePicked, "chat-class-length", "60'"));
    ASSERT_TRUE(answerWithTap(app, Step::classDurationSet, "chat-all-set", "onboarding.close"));

    // The tab bar, on the home screen.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.root() == "mainTabbar"; })) << app.root() << "\n" << app.driver->dumpTree();
    ASSERT_TRUE(app.untilAdvancing([&] {
        return app.driver->findByIdentifier("home.dailyClass") && app.driver->findByIdentifier("home.courseCard");
    })) << app.driver->dumpTree();
    app.runner->advance(0.5);
    app.picture(road, "home");
    // The end of the onboarding is tracked once, and the level it set is
    // sent once, although the level changed and the app was loaded again.
    {
        int completed = 0, levelsAfter = 0;
        const auto readLog = [&] {
            completed = levelsAfter = 0;
            std::ifstream log(Runtime::Sandbox::logs() / "zave.log");
            for (std::string line; std::getline(log, line);) {
                if (line.find("Tracked event 'onboarding_completed'") != std::string::npos)
                    ++completed;
                else if (completed > 0 &&
                         line.find("Updated user info with data: [\"user_level\"") != std::string::npos)
                    ++levelsAfter;
            }
            return levelsAfter > 0;
        };
        ASSERT_TRUE(app.until(readLog)) << "the level set by the onboarding was sent";
        app.runner->advance(1);
        app.runner->settle();
        readLog();
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(levelsAfter, 1);
    }
    // The banner's answer is kept, and the backend asks to notify no newer
    // document: neither the banner nor a legal update comes over the tab bar.
    EXPECT_TRUE(app.state()->mivell.legal().trackingConsent.allConsentsDecided());
    EXPECT_TRUE(Mivell::TrackerList::hasAcceptedTracker(app.state()->mivell.legal().trackingConsent.trackers));
    EXPECT_EQ(app.top(), "mainTabbar");

    // What the user answered is what the state keeps.
    const auto state = app.state();
    const auto& user = state->userData;
    EXPECT_TRUE(user.onboarding.passed);
    EXPECT_EQ(user.onboarding.chosenCoach, Models::Coach::secondCoach);
    EXPECT_EQ(user.onboarding.name, "Grace\u00A0Hopper") << "trimmed, the space kept unbreakable";
    EXPECT_EQ(user.onboarding.gender, Models::OnboardingData::Gender::female);
    EXPECT_EQ(user.onboarding.birthYear, 1988);
    EXPECT_EQ(user.onboarding.level, Models::UserLevel::intermediate);
    EXPECT_EQ(user.onboarding.classAttended, true);
    EXPECT_EQ(user.onboarding.classDuration, Models::ClassDuration::m60);
    EXPECT_GT(user.userLevel, Models::UserData::minimumUserLevel) << "an intermediate who went to a studio class starts higher";
    // The chat asks nothing about reminders: they start off, at six in the evening.
    EXPECT_FALSE(user.reminderPreferences.remindersEnabled);
    EXPECT_EQ(user.reminderPreferences.reminderHours, 18);
    EXPECT_EQ(user.reminderPreferences.reminderMinutes, 0);
    EXPECT_FALSE(user.reminderPreferences.reminderWeekDays.empty());

    // The course class and the day's class were made on the phone from the
    // downloaded content: their plan, sequences and poses are in it.
    const auto& content = state->mivell.remoteContents().resources;
    const auto expectMadeFromContent = [&](const Models::ZaveClass& made, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(made.name.empty());
        EXPECT_TRUE(content.skeletons.contains(made.skeletonID)) << made.skeletonID.rawValue;
        ASSERT_FALSE(made.sequences.empty());
        std::set<std::string> poses;
        for (const auto& id : made.sequences) {
            auto sequence = content.sequences.find(id);
            ASSERT_NE(sequence, content.sequences.end()) << id.rawValue;
            for (const auto& pose : sequence->second.appDefined.poses) {
                EXPECT_TRUE(content.poses.contains(pose)) << pose.rawValue;
                poses.insert(pose.rawValue);
            }
        }
        EXPECT_FALSE(poses.empty());
    };
    ASSERT_EQ(user.courses->currentCourseFocusId, Models::ContentID(courseId));
    const auto* course = user.courses->currentStartedCourse();
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->progress, 0);
    EXPECT_EQ(course->level, 1);
    EXPECT_EQ(course->classDuration, Models::ClassDuration::m60);
    const auto* courseClass = course->nextClass();
    ASSERT_NE(courseClass, nullptr) << "the first class of the course was generated";
    EXPECT_EQ(courseClass->focusId, Models::ContentID(courseId));
    EXPECT_EQ(courseClass->duration, Models::ClassDuration::m60);
    expectMadeFromContent(*courseClass, "course class");
    ASSERT_TRUE(user.courses->dailyClass.has_value()) << "the day's class was generated";
    EXPECT_FALSE(user.courses->dailyClass->isCompleted);
    expectMadeFromContent(user.courses->dailyClass->zaveClass, "daily class");
    bool namedFromContent = false;
    for (const auto& [id, name] : content.dailyClasses) namedFromContent |= name.name == user.courses->dailyClass->zaveClass.name;
    EXPECT_TRUE(namedFromContent) << user.courses->dailyClass->zaveClass.name;

    // And the home screen shows them: the course card with the chosen course
    // at its first class, the day's class by its name.
    auto courseCard = app.driver->findByIdentifier("home.courseCard");
    auto dailyTile = app.driver->findByIdentifier("home.dailyClass");
    ASSERT_TRUE(courseCard && dailyTile);
    const std::string cardText = UIKit::Driver::dumpTree(*courseCard), tileText = UIKit::Driver::dumpTree(*dailyTile);
    EXPECT_NE(cardText.find("text=\"" + courseName + "\""), std::string::npos) << cardText;
    EXPECT_NE(cardText.find("text=\"First Class\""), std::string::npos) << cardText;
    EXPECT_NE(tileText.find("text=\"" + user.courses->dailyClass->zaveClass.name + "\""), std::string::npos) << tileText;

    app.expectRealTabs();
    app.picture(road, "poses-tab");
}
