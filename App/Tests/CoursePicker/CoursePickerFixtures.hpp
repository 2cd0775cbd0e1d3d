#pragma once

#include "App/State/AppState.hpp"
#include "App/Tests/Support/AppFixtures.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <memory>
#include <string>

namespace CoursePickerFixtures {

// Every test of these screens draws from the app's bundle, views made
// outside a phone too (their images are looked up when they are styled).
inline ::testing::Environment* const appBundle = ::testing::AddGlobalTestEnvironment(new ScreenHarness::AppBundle);

using AppFixtures::url;

inline Backend::Settings settings(bool rebrand) {
    auto settings = AppFixtures::remoteSettings(url("instagram").absoluteString());
    settings.rebrandCoursesToChallenges = rebrand;
    return settings;
}

inline Mivell::Resource<Models::Focus> focus(const std::string& id, const std::string& name) {
    Models::Focus focus{name,
                        "A short course of " + name + ".",
                        name + " takes you through fourteen classes, each a little further than the one before.",
                        1,
                        {url(id + "-1.jpg"), url(id + "-2.jpg")},
                        10,
                        1,
                        ""};
    return {id, "en", std::nullopt, std::nullopt, focus};
}

inline Models::CourseData::StartedCourse started(const std::string& id, std::int64_t progress, std::int64_t level,
                                                 Models::ClassDuration duration = Models::ClassDuration::m30) {
    Models::CourseData::StartedCourse course;
    course.focusId = id;
    course.progress = progress;
    course.level = level;
    course.classDuration = duration;
    return course;
}

// Four courses: "flow" is current at `currentProgress` (level 1), "core"
// started at 3, "hips" completed twice, "calm" never taken.
inline AppState state(std::int64_t currentProgress = 13) {
    AppState state;
    auto& focuses = state.mivell.remoteContents().resources.focuses;
    for (const auto& [id, name] : {std::pair{"flow", "Morning Flow"}, std::pair{"core", "Core Strength"},
                                   std::pair{"hips", "Open Hips"}, std::pair{"calm", "Calm Mind"}})
        focuses.emplace(id, focus(id, name));
    auto& courses = state.userData.courses.mutate();
    courses.startedCourses.wrappedValue.emplace("flow", started("flow", currentProgress, 1));
    courses.startedCourses.wrappedValue.emplace("core", started("core", 3, 1, Models::ClassDuration::m60));
    courses.completedCourses.wrappedValue.emplace("hips", Models::CourseData::CompletedCourses{"hips", 2, {}});
    courses.currentCourseFocusId = "flow";
    state.mivell.remoteConfiguration().remoteConfiguration = settings(false);
    state.userData.onboarding.chosenCoach = Models::Coach::secondCoach;
    return state;
}

// A phone showing a screen of coloured bands (so that the pictures show the
// blur of what lies beneath the sheets) that presents what the test asks for.
struct Phone : ScreenHarness::Phone {
    explicit Phone(AppState initial = state(), UIKit::CGSize screen = {375, 812}) {
        auto phone = ScreenHarness::phone();
        phone.screenSize = screen;
        start(std::move(initial), phone);
        app->root = std::make_shared<UIKit::UIViewController>();
        auto beneath = app->root->view();
        beneath->setBackgroundColor(UIKit::UIColor::white());
        const UIKit::UIColor bands[] = {{0.96, 0.55, 0.25, 1}, {0.45, 0.35, 0.95, 1}, {0.2, 0.7, 0.55, 1}};
        for (int i = 0; i < 3; ++i) {
            auto band = std::make_shared<UIKit::UIView>(UIKit::CGRect{24, 60 + 110.0 * i, screen.width - 48, 80});
            band->setBackgroundColor(bands[i]);
            band->layer().cornerRadius = 16;
            beneath->addSubview(band);
        }
        EXPECT_TRUE(runner->launch(app));
        runner->settle();
    }
    // Presents `controller` over the root and lets it appear.
    void present(const std::shared_ptr<UIKit::UIViewController>& controller) {
        app->root->present(controller, false);
        runner->settle();
        driver->advance(0.3);
        runner->settle();
    }
    template <class T>
    std::vector<std::shared_ptr<const T>> sent(std::size_t atLeast = 1) {
        return ScreenHarness::awaitDispatched<T>(*recorded, atLeast);
    }
};

} // namespace CoursePickerFixtures
