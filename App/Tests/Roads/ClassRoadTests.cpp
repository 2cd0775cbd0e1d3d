// One course class walked through the whole app: the home screen's course
// card, the class details, the class played to its end on the manual clock,
// the feedback chat, and back home; then what the tracking and monitoring
// services received.
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsVC.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <iostream>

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

// Lets the phone run with the clock moving in steps of `step` seconds until `done`.
bool advanceUntil(LaunchedApp& app, const std::function<bool()>& done, double step = 0.1) {
    return app.until([&] {
        app.runner->advance(step);
        return done();
    });
}

} // namespace

TEST(ClassRoad, ACourseClassFromTheHomeScreenToTheNextClass) {
    EXPECT_EQ(TestSupport::runChildTest("ClassRoadChild.DISABLED_OneCourseClass", {}), 0);
}

TEST(ClassRoadChild, DISABLED_OneCourseClass) {
    AVFoundation::AVEngineDriver::followMainClock(true);
    LaunchedApp app;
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
    ASSERT_TRUE(advanceUntil(app, [&] { return app.top() == "TrackingConsentScreen.banner"; })) << app.top();
    app.picture("class-road", "consent-banner");
    ASSERT_TRUE(app.driver->tap("Accept and continue"));
    ASSERT_TRUE(advanceUntil(app, [&] { return app.top() == "mainTabbar" && app.driver->findByIdentifier("home.courseCard"); }))
        << app.top() << app.driver->dumpTree();
    std::cout << app.top() << "\n" << app.driver->dumpTree() << std::endl;
    app.picture("class-road", "home");
    ASSERT_TRUE(app.driver->tap("home.courseCard"));
    ASSERT_TRUE(advanceUntil(app, [&] { return app.top() == "classDetails"; })) << app.top();
    app.runner->advance(1);
    app.runner->settle();
    {
        auto st = app.state();
        const auto& c = *st->userData.courses;
        std::cout << "current: " << (c.currentCourseFocusId ? c.currentCourseFocusId->rawValue : "none") << "\n";
        for (auto& [id, s] : c.startedCourses.wrappedValue) std::cout << id.rawValue << " progress " << s.progress << " classes " << s.classes.size() << "\n";
        std::cout << "passed " << st->userData.onboarding.passed << " top " << app.top() << std::endl;
        std::cout << "type " << bool(st->uiState.classDetail.currentClassType) << " vm " << bool(ClassDetailsVM::make(st.get(), {*st->uiState.classDetail.currentClassType})) << std::endl;
        auto bar = app.rootAs<UIKit::UIViewController>();
        auto vc = std::dynamic_pointer_cast<ClassDetailsVC>(bar->presentedViewController());
        std::cout << "vc " << bool(vc) << " vcvm " << (vc ? bool(vc->viewModel()) : false) << std::endl;
    }
    app.picture("class-road", "class-details");
}
