// One course class walked through the whole app: the home screen's course
// card, the class details, the class played to its end on the manual clock,
// the feedback chat, and back home; then what the tracking and monitoring
// services received.
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Home/HomeVM.hpp"
#include "App/UI/Player/Live/LiveVC.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

using Roads::LaunchedApp;

namespace {

// What the onboarding chat leaves behind, with a course of the downloaded
// content: a coach, a name, a level and a started course of 15 min classes.
struct OnboardIntoCourse final : Vornic::StateUpdater<AppState> {
    explicit OnboardIntoCourse(Models::ContentID focus) : focus(std::move(focus)) {}
    Models::ContentID focus;
    void updateState(AppState& state) const override {
        auto& onboarding = state.userData.onboarding;
        onboarding.chosenCoach = Models::Coach::secondCoach;
        onboarding.name = "Ada";
        onboarding.level = Models::UserLevel::intermediate;
        onboarding.classAttended = true;
        onboarding.coursePicked = true;
        onboarding.classDuration = Models::ClassDuration::m15;
        onboarding.passed = true;
        state.userData.userLevel = 2.5;
        auto& courses = state.userData.courses.mutate();
        courses.currentCourseFocusId = focus;
        Models::CourseData::StartedCourse started;
        started.focusId = focus;
        started.classDuration = Models::ClassDuration::m15;
        courses.startedCourses.wrappedValue.insert_or_assign(focus, started);
    }
};

} // namespace

TEST(ClassRoad, ACourseClassFromTheHomeScreenToTheNextClass) {
    EXPECT_EQ(TestSupport::runChildTest("ClassRoadChild.DISABLED_OneCourseClass", {}), 0);
}

TEST(ClassRoadChild, DISABLED_OneCourseClass) {
    AVFoundation::AVEngineDriver::followMainClock(true);
    // The content service hosts the media: the clips' lengths come from its playlists.
    LocalServices::Options options;
    options.serveMedia = true;
    LaunchedApp app(options);
    app.launch();
    ASSERT_TRUE(app.until([&] { return app.root() == "onboarding"; })) << app.root();

    // Set-up (the onboarding chat is a road of its own): a course of the
    // downloaded content started, its first class generated, the app loaded.
    // A focus with a 15 min plan in the downloaded content.
    std::optional<Models::ContentID> focus;
    for (const auto& [id, skeleton] : app.state()->mivell.remoteContents().resources.skeletons)
        if (skeleton.appDefined.duration == Models::ClassDuration::m15 && (!focus || skeleton.appDefined.focus < *focus))
            focus = skeleton.appDefined.focus;
    ASSERT_TRUE(focus) << "the content has a 15 min class plan";
    const auto course = [&]() -> const Models::CourseData::StartedCourse& {
        return app.state()->userData.courses->startedCourses.wrappedValue.at(*focus);
    };
    app.delegate->store->dispatch(OnboardIntoCourse(*focus));
    ASSERT_TRUE(app.until([&] { return app.state()->userData.onboarding.passed; }));
    app.delegate->store->dispatch(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt));
    ASSERT_TRUE(app.until([&] { return course().classes.size() == 1; })) << "the first class of the course is generated";
    app.delegate->store->dispatch(LoadingLogic::LoadApp());
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();

    ASSERT_TRUE(app.until([&] { return app.top() == "legalUpdate"; })) << app.top();
    app.picture("class-road", "legal-update");
    ASSERT_TRUE(app.driver->tap("Continue"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "TrackingConsentScreen.banner"; })) << app.top();
    app.picture("class-road", "consent-banner");
    ASSERT_TRUE(app.driver->tap("Accept and continue"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "mainTabbar" && app.driver->findByIdentifier("home.courseCard"); }))
        << app.top();
    app.picture("class-road", "home");
    ASSERT_TRUE(app.driver->tap("home.courseCard"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "classDetails"; })) << app.top();
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("Start Class") != nullptr; }));
    app.runner->advance(1);
    app.runner->settle();
    // The pose rows show the previews the content service draws (240 px
    // JPEGs), which come over the network in real time.
    ASSERT_TRUE(Roads::remotePicturesSettled(app));
    int previews = 0;
    for (const auto& view : Roads::remotePictureViews(app)) {
        const std::string url = view->remoteURL()->absoluteString();
        if (url.find("/poses/") == std::string::npos) continue;
        ++previews;
        EXPECT_EQ(view->state(), Ostrel::ImageLoader::State::ready) << url;
        const auto image = view->imageView()->image();
        ASSERT_NE(image, nullptr) << url;
        EXPECT_EQ(image->size().width * image->scale(), 240) << url;
    }
    EXPECT_GE(previews, 3) << "the rows on screen have their previews";
    app.picture("class-road", "class-details");

    // The poses listed are those of the generated class in the downloaded
    // content, each once, in the order the class first reaches them.
    const Models::ZaveClass played = course().classes.at(0);
    const auto& content = app.state()->mivell.remoteContents().resources;
    std::vector<std::string> poseNames;
    for (const auto& id : played.sequences)
        for (const auto& pose : content.sequences.at(id).appDefined.poses)
            if (const auto& name = content.poses.at(pose).appDefined.name;
                std::find(poseNames.begin(), poseNames.end(), name) == poseNames.end())
                poseNames.push_back(name);
    ASSERT_GE(poseNames.size(), 3u);
    double above = -1;
    for (std::size_t i = 0; i < 3; ++i) {
        auto label = app.driver->findByText(poseNames[i]);
        ASSERT_NE(label, nullptr) << poseNames[i] << " is listed";
        const double y = app.driver->screenCenter(*label).y;
        EXPECT_GT(y, above) << poseNames[i] << " comes after the pose before it";
        above = y;
    }

    // The clips are the content service's streams, as long as their sequences.
    double classSeconds = 0;
    for (const auto& id : played.sequences) {
        const auto& sequence = content.sequences.at(id).appDefined;
        EXPECT_EQ(sequence.playlistURL.absoluteString().rfind(app.services->mediaBaseURL(1) + "/sequences/", 0), 0u)
            << sequence.playlistURL.absoluteString();
        classSeconds += sequence.duration;
    }
    ASSERT_TRUE(app.driver->tap("classDetails.start"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "live"; })) << app.top();
    app.runner->advance(1);
    app.runner->settle();
    app.picture("class-road", "live-intro");
    ASSERT_TRUE(app.driver->tap("live.introVideo"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.state()->uiState.live.videoIsPlaying; }));
    // The class's picture, decoded from the content service's segments, moves with the clock.
    ASSERT_TRUE(Roads::playerPicturesSettled(app));
    const auto firstPicture = Roads::shownVideo(app);
    ASSERT_FALSE(firstPicture.empty()) << "the class shows a picture";
    const double startedAt = Dispatch::MainClock::seconds();
    for (int i = 0; i < 10; ++i) app.runner->advance(1);
    ASSERT_TRUE(Roads::playerPicturesSettled(app));
    const auto laterPicture = Roads::shownVideo(app);
    ASSERT_FALSE(laterPicture.empty());
    EXPECT_NE(laterPicture, firstPicture) << "the picture moved on with the class";
    ASSERT_TRUE(app.driver->tap("live.video"));
    app.runner->settle();
    // The controls tell the time left in the whole class and the bar has moved
    // by the 10 s played, the clips' lengths coming from their playlists.
    {
        const double playedSeconds = Dispatch::MainClock::seconds() - startedAt;
        auto remaining = std::dynamic_pointer_cast<UIKit::UILabel>(app.driver->findByIdentifier("live.remainingTime"));
        ASSERT_NE(remaining, nullptr);
        int minutes = 0, seconds = 0;
        ASSERT_EQ(std::sscanf(remaining->text().c_str(), "-%d:%d", &minutes, &seconds), 2) << remaining->text();
        EXPECT_NEAR(minutes * 60 + seconds, classSeconds - playedSeconds, 2) << remaining->text();
        auto live = app.topAs<Player::LiveVC>();
        ASSERT_NE(live, nullptr);
        const auto& bar = *live->modellableView()->progressIndicator->seekBar;
        const double width = bar.barBackground->frame().width();
        ASSERT_GT(width, 0);
        EXPECT_NEAR(bar.progressBar->frame().width() / width, playedSeconds / classSeconds, 0.002);
        EXPECT_GT(bar.progressBar->frame().width(), 0);
    }
    app.picture("class-road", "live-playing-with-controls");
    // The class plays to its end on the manual clock, whatever its length.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "classFeedback"; }, 1, classSeconds + 60)) << app.top();
    EXPECT_GE(Dispatch::MainClock::seconds() - startedAt, classSeconds) << "the class ended before its last clip";
    // Each clip's length came from its playlist: the master and its variant were fetched.
    std::set<std::string> fetched;
    for (const auto& request : app.services->received(LocalServices::Service::content))
        if (request.status == 200) fetched.insert(request.path);
    const std::string origin = app.services->baseURL(LocalServices::Service::content);
    for (const auto& id : played.sequences) {
        const std::string master = content.sequences.at(id).appDefined.playlistURL.absoluteString().substr(origin.size());
        EXPECT_TRUE(fetched.contains(master)) << master;
        EXPECT_TRUE(fetched.contains(master.substr(0, master.size() - 5) + "-270p.m3u8")) << master;
    }
    EXPECT_FALSE(app.state()->uiState.live.videoIsPlaying);

    // The feedback chat: the class was as wished, then how the user feels.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("classFeedback.option.2") != nullptr; }));
    EXPECT_NE(app.driver->findByText("Congratulations Ada! You've completed your class. How was it?"), nullptr);
    app.picture("class-road", "feedback-first-question");
    const Models::UserData before = app.state()->userData;
    ASSERT_TRUE(app.driver->tap("classFeedback.option.2"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("classFeedback.emoji.2") != nullptr; }));
    EXPECT_EQ(app.state()->uiState.classFeedback.selectedFeedback, Models::ClassFeedback::ok);
    app.picture("class-road", "feedback-second-question");
    ASSERT_TRUE(app.driver->tap("classFeedback.emoji.2"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("classFeedback.close") != nullptr; }));
    app.picture("class-road", "feedback-complete");
    ASSERT_TRUE(app.driver->tap("classFeedback.close"));

    // Home again: the level, the course and its next class, the coach's message.
    ASSERT_TRUE(app.untilAdvancing([&] { return app.top() == "mainTabbar"; })) << "the chat closes onto home: " << app.top();
    Models::UserData expected = before;
    UserLevelLogic::updateAfterFeedback(expected, Models::ClassFeedback::ok,
                                        content.focuses.at(*focus).appDefined.progressionMultiplier, played.duration);
    ASSERT_TRUE(app.until([&] { return course().classes.size() == 2; })) << "the next course class is generated";
    const auto after = app.state();
    EXPECT_DOUBLE_EQ(after->userData.userLevel, expected.userLevel);
    EXPECT_NE(after->userData.userLevel, before.userLevel);
    EXPECT_EQ(course().progress, 1);
    EXPECT_EQ(course().classes.at(0), played);
    EXPECT_EQ(course().classes.at(1).focusId, *focus);
    EXPECT_FALSE(after->restorableClassState) << "nothing is left to resume";
    ASSERT_EQ(after->userData.profile->zaveSessions.size(), 1u);
    EXPECT_NEAR(after->userData.profile->zaveSessions.front().duration, classSeconds, 1)
        << "the session counts the whole class, as long as its playlists";
    ASSERT_TRUE(app.untilAdvancing([&] { return app.state()->userData.messageState.currentMessage().has_value(); }))
        << "the coach has a message after the class";
    // On screen: the card at the course's next class, the coach's message.
    const auto message = HomeVM::make(app.state().get(), {})->messageCellVM->message;
    ASSERT_TRUE(message);
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText(*message) != nullptr; }))
        << "the coach's message is on the home screen: " << *message;
    EXPECT_EQ(app.driver->findByText("First Class"), nullptr) << "the card moved on";
    app.picture("class-road", "home-after-the-class");

    // Leaving the app ends the session, which sends the pending events.
    app.driver->background();
    const auto hasEvent = [&](const std::string& name) {
        for (const auto& event : app.services->trackingEvents())
            if (event.find("\"" + name + "\"") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(app.until([&] { return hasEvent("class_started") && hasEvent("class_completed"); }))
        << "the class's events reached the tracking service";
    bool accepted = false;
    for (const auto& request : app.services->received(LocalServices::Service::tracking)) {
        if (request.path != "/v4/events" || request.status != 200) continue;
        accepted = true;
        EXPECT_EQ(request.header("Content-Encoding"), "gzip");
        EXPECT_FALSE(request.header("Kestrin-Signature").empty());
        EXPECT_FALSE(request.decodedBody.empty()) << "the batch inflates";
        EXPECT_NE(request.body, request.decodedBody);
    }
    EXPECT_TRUE(accepted);
    // The completed class, with what identifies it.
    std::string completed;
    for (const auto& event : app.services->trackingEvents())
        if (event.find("\"class_completed\"") != std::string::npos) completed = event;
    EXPECT_NE(completed.find("\"focus_id\":\"" + focus->rawValue + "\""), std::string::npos) << completed;
    EXPECT_NE(completed.find("\"class_type\":\"course\""), std::string::npos) << completed;
    EXPECT_NE(completed.find("\"class_number\":1"), std::string::npos) << completed;

    // The monitoring client sends the debug events every second on its own clock.
    ASSERT_TRUE(app.until([&] { return !app.services->monitoringPayloads().empty(); }))
        << "the monitoring service received the app's debug events";
    bool setUpStarted = false;
    for (const auto& payload : app.services->monitoringPayloads())
        setUpStarted = setUpStarted || (payload.find("app_setup") != std::string::npos && payload.find("started") != std::string::npos);
    EXPECT_TRUE(setUpStarted) << app.services->monitoringPayloads().front();
}
