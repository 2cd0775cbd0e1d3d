/*
 * Builds the app that the class settings tests run: a store whose interceptor records dispatched
 * actions and answers two kinds of them itself, sample states to start from, and fixture helpers
 * that bring a screen up. launch wraps a state in a new App and hands it to the runner;
 * openCustomize then sends the action that presents the sheet, and openConfirmation goes through
 * openCustomize first. The interceptor and the tests share the recorder and the failure flag
 * through shared pointers. Delayed work of the actions lands on the main queue, so it comes due as
 * the runner moves the clock.
 */
#include "App/Tests/ClassSettings/ClassSettingsSupport.hpp"

#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"

#include <filesystem>
#include <optional>

namespace ClassSettingsTests {

namespace {

// Registered during static initialisation, before the tests run. Googletest takes ownership of the
// environment, so nothing here may delete it.
const auto* const appBundle = ::testing::AddGlobalTestEnvironment(new ScreenHarness::AppBundle);

// Delayed work of the actions on the main queue's manual clock: the delay is
// counted from the main thread's time, whichever thread asks.
class MainClockScheduler final : public Oclund::Scheduler {
public:
    Oclund::DispatchTime now() override { return main_.now(); }
    void schedule(Oclund::Action action) override { main_.schedule(std::move(action)); }
    // The deadline is worked out inside the block, when the main queue runs it, so the delay
    // counts from that moment and not from the call.
    void schedule(Oclund::DispatchTimeInterval after, Oclund::Action action) override {
        Dispatch::DispatchQueue::main().async([after, action = std::move(action)] {
            Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + after, action);
        });
    }
    Oclund::CancelOperation schedule(Oclund::DispatchTimeInterval after, Oclund::DispatchTimeInterval interval,
                                     Oclund::RepeatingAction action) override {
        return main_.schedule(after, interval, std::move(action));
    }

private:
    Oclund::DispatchQueueScheduler main_{Dispatch::DispatchQueue::main()};
};

} // namespace

// Each comparison adds 1 for a matching id and 0 otherwise, so repeated requests for one id add up
// and a test can tell one hide from two.
int Recorded::navigations(bool show, const std::string& id) {
    int count = 0;
    if (show) {
        for (const auto& action : all<Sardel::Show>()) count += action->id == id;
    } else {
        for (const auto& action : all<Sardel::Hide>()) count += action->id == id;
    }
    return count;
}

App::App(AppState initial) {
    // The lambda holds its own reference to the flag, not to the App, and reads it at each
    // dispatch, so a test can still change the outcome after launch.
    auto fails = generationFails;
    auto standIn = [fails](const Vornic::DispatchablePtr& action) -> std::optional<Vornic::DispatchOutcome> {
        if (dynamic_cast<const ClassLogic::GenerateCourseClassIfNeeded*>(action.get())) {
            if (*fails) return tl::unexpected(Foundation::Error("ClassSettingsTests", 1, "no class"));
            return std::any();
        }
        if (dynamic_cast<const ClassDetailsLogic::GoToFreeClass*>(action.get())) return std::any();
        return std::nullopt;
    };
    store = std::make_shared<Store>(
        std::vector<Vornic::Interceptor>{ScreenTestTools::recordingInterceptor(recorded, standIn)},
        [initial] { return initial; },
        [](Vornic::DispatchFunction, Store::GetState) {
            auto dependencies = std::make_shared<Dependencies>();
            // Delayed work of the actions runs on the main queue, on the manual clock.
            dependencies->logic.globalScheduler = std::make_shared<MainClockScheduler>();
            return dependencies;
        });
    // Both closures below capture a copy of the store pointer instead of this, so they keep the
    // store alive without referring back to the App.
    navigator = [store = store] { return store->dependencies()->navigator(); };
    root = "host";
    makeRoot = [store = store](const std::string& identifier) {
        auto host = std::make_shared<ScreenHarness::AppRouteHost>(identifier, Screen::mainTabbar, store);
        // A light page under the sheets, for the pictures.
        host->view()->setBackgroundColor(UIKit::UIColor::displayP3(0.93, 0.94, 0.97, 1));
        return host;
    };
}

Mivell::Resource<Models::Focus> focus(const std::string& id, const std::string& name) {
    Models::Focus course{name, "Short " + name, "Long description of " + name, 1.0, {}, 3, 1.0, "Hi %@"};
    return Mivell::Resource<Models::Focus>{ContentID(id), "en", std::nullopt, std::nullopt, course};
}

Models::ZaveClass zaveClass(const std::string& focusId, Models::ClassDuration duration) {
    Models::ZaveClass made;
    made.name = "Class of " + focusId;
    made.duration = duration;
    made.userLevelModifier = 0;
    made.focusId = ContentID(focusId);
    return made;
}

// With progress 2 and a next length of 15 the classes are 60, 60 and 15 minutes, so index 2 is the
// next class and a read one place off gives a different length. Progress 0 leaves just the next
// class, and at classesPerCourse or beyond no next class is added. Without a progress there are
// courses to choose from but no current one.
AppState courseState(std::optional<int> progress, Models::ClassDuration nextLength) {
    AppState state;
    auto& resources = state.mivell.remoteContents().resources;
    for (const auto& course : {focus("back", "Strong Back"), focus("calm", "Calm Mornings"), focus("hips", "Open Hips")}) {
        resources.focuses.emplace(course.id, course);
        resources.sortedFocuses.push_back(course);
    }
    if (progress) {
        Models::CourseData::StartedCourse started;
        started.focusId = ContentID("calm");
        started.progress = *progress;
        for (int index = 0; index < *progress; ++index)
            started.classes.push_back(zaveClass("calm", Models::ClassDuration::m60));
        if (*progress < Models::CourseData::classesPerCourse) started.classes.push_back(zaveClass("calm", nextLength));
        auto& courses = state.userData.courses.mutate();
        courses.currentCourseFocusId = ContentID("calm");
        // The map gets a copy of started, so its classes have to be complete by now.
        courses.startedCourses.wrappedValue.emplace(ContentID("calm"), started);
    }
    return state;
}

// Replaces the App, so a test that launches in a loop starts each round with an empty recording
// and the failure flag off. A failed assertion in this helper returns from the helper, not from
// the calling test.
void ClassSettingsScreens::launch(AppState state, const std::string& root) {
    app = std::make_shared<App>(std::move(state));
    app->root = root;
    ASSERT_TRUE(ScreenTestTools::launch(runner, *app->store, app));
}

void ClassSettingsScreens::openCustomize(CourseSettingsLogic::SettingsType type) {
    ASSERT_TRUE(send(CourseSettingsLogic::GoToCustomizeSettings(type)));
    auto sheet = std::dynamic_pointer_cast<ClassSettings::CustomizeSettingsVC>(top());
    ASSERT_TRUE(sheet);
    // The model can still be missing right after the dispatch, hence the null check. This wait
    // leaves the clock alone, so the rise is still to be played afterwards.
    ASSERT_TRUE(waitFor([&] { return sheet->viewModel() && sheet->viewModel()->shouldUIBeVisible; }));
    // The sheet is drawn rising for 0.3 s.
    runner.advance(0.3);
    runner.settle();
}

void ClassSettingsScreens::openConfirmation(CourseSettingsLogic::SettingsType type, Models::DifficultyType difficulty,
                                            Models::ClassDuration duration) {
    openCustomize(type);
    // The difficulty and length travel in the action itself; the sheet's own picks stay as they
    // were.
    ASSERT_TRUE(send(CourseSettingsLogic::GoToConfirmation(difficulty, duration, type)));
    ASSERT_TRUE(waitFor([&] { return top() && top()->view()->alpha() == 1; }));
}

void ClassSettingsScreens::expectPicture(const char* name) {
    runner.settle();
    ScreenTestTools::expectPicture(driver, std::filesystem::path(ZAVE_REFERENCES_DIR) / name);
}

} // namespace ClassSettingsTests
