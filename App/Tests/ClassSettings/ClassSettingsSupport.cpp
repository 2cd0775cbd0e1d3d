#include "App/Tests/ClassSettings/ClassSettingsSupport.hpp"

#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

namespace ClassSettingsTests {

namespace {

class AppBundle : public ::testing::Environment {
public:
    void SetUp() override { Foundation::Bundle::setMain(Foundation::Bundle::atPath(ZAVE_APP_BUNDLE_DIR)); }
};
const auto* const appBundle = ::testing::AddGlobalTestEnvironment(new AppBundle);

// Delayed work of the actions on the main queue's manual clock: the delay is
// counted from the main thread's time, whichever thread asks.
class MainClockScheduler final : public Oclund::Scheduler {
public:
    Oclund::DispatchTime now() override { return main_.now(); }
    void schedule(Oclund::Action action) override { main_.schedule(std::move(action)); }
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

int Recorded::navigations(bool show, const std::string& id) {
    int count = 0;
    if (show) {
        for (const auto& action : all<Sardel::Show>()) count += action->id == id;
    } else {
        for (const auto& action : all<Sardel::Hide>()) count += action->id == id;
    }
    return count;
}

Sardel::RouteTable Host::routeTable() {
    Sardel::RouteTable table;
    for (auto& [request, instruction] : ClassSettingsRoutes::presenterRoutes(store)) table.add(request, instruction);

    return table;
}

bool Installer::installRoot(const std::string& identifier, const std::any&, Sardel::Completion completion) {
    auto host = std::make_shared<Host>(store, identifier);
    // A light page under the sheets, for the pictures.
    host->view()->setBackgroundColor(UIKit::UIColor::displayP3(0.93, 0.94, 0.97, 1));
    window->setRootViewController(host);
    completion();
    return true;
}

App::App(AppState initial) {
    auto log = recorded;
    auto fails = generationFails;
    Vornic::Interceptor recorder = [log, fails](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [log, fails, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            {
                std::lock_guard lock(log->mutex);
                log->actions.push_back(action);
            }
            if (dynamic_cast<const ClassLogic::GenerateCourseClassIfNeeded*>(action.get())) {
                if (*fails) return tl::unexpected(Foundation::Error("ClassSettingsTests", 1, "no class"));
                return std::any();
            }
            if (dynamic_cast<const ClassDetailsLogic::GoToFreeClass*>(action.get())) return std::any();
            return next(action);
        };
    };
    store = std::make_shared<Store>(
        std::vector<Vornic::Interceptor>{recorder}, [initial] { return initial; },
        [](Vornic::DispatchFunction, Store::GetState) {
            auto dependencies = std::make_shared<Dependencies>();
            // Delayed work of the actions runs on the main queue, on the manual clock.
            dependencies->logic.globalScheduler = std::make_shared<MainClockScheduler>();
            return dependencies;
        });
}

bool App::didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) {
    window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
    window->makeKeyAndVisible();
    return navigator()->start(std::make_shared<Installer>(store, window), window, root);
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
        courses.startedCourses.wrappedValue.emplace(ContentID("calm"), started);
    }
    return state;
}

UIKit::PhoneModel phone() {
    UIKit::PhoneModel model;
    model.screenSize = {375, 812};
    model.scale = 2;
    model.safeArea = {44, 0, 34, 0};
    return model;
}

void ClassSettingsScreens::launch(AppState state, const std::string& root) {
    app = std::make_shared<App>(std::move(state));
    app->root = root;
    ASSERT_TRUE(waitFor([&] { return app->store->hasState(); }));
    ASSERT_TRUE(runner.launch(app));
    runner.settle();
}

bool ClassSettingsScreens::waitFor(const std::function<bool()>& condition, bool moveClock) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (TestSupport::drainMainQueue() == 0) {
            if (moveClock && Dispatch::MainClock::pendingCount() > 0) runner.advance(0.05);
            else std::this_thread::yield();
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    runner.settle();
    return true;
}

void ClassSettingsScreens::openCustomize(CourseSettingsLogic::SettingsType type) {
    ASSERT_TRUE(send(CourseSettingsLogic::GoToCustomizeSettings(type)));
    auto sheet = std::dynamic_pointer_cast<ClassSettings::CustomizeSettingsVC>(top());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitFor([&] { return sheet->viewModel() && sheet->viewModel()->shouldUIBeVisible; }));
}

void ClassSettingsScreens::openConfirmation(CourseSettingsLogic::SettingsType type, Models::DifficultyType difficulty,
                                            Models::ClassDuration duration) {
    openCustomize(type);
    ASSERT_TRUE(send(CourseSettingsLogic::GoToConfirmation(difficulty, duration, type)));
    ASSERT_TRUE(waitFor([&] { return top() && top()->view()->alpha() == 1; }));
}

std::shared_ptr<UIKit::UIViewController> ClassSettingsScreens::top() const {
    auto controller = app->window ? app->window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return controller;
}

void ClassSettingsScreens::expectPicture(const char* name) {
    runner.settle();
    auto path = std::filesystem::path(ZAVE_REFERENCES_DIR) / name;
    auto result = driver.compareWithReference(path, 1, 0.002);
    EXPECT_TRUE(result.matches) << name << " differs in " << result.difference * 100 << "% of pixels; the new picture is "
                                << result.written;
}

} // namespace ClassSettingsTests
