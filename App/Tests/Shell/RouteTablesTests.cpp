#include "App/Application/AppNavigation/AppRoutes.hpp"
#include "App/Application/AppNavigation/RouteTables.hpp"
#include "App/Application/AppNavigation/ScreenBuilders.hpp"
#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "App/Tests/Shell/ShellTestSupport.hpp"
#include "Platform/Runtime/Log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace ShellTests;
using Sardel::NavigationRequest;

namespace {

// A routable screen with a sheet that the local state switches.
struct SheetScreen final : UIKit::UIViewController, Sardel::Routable {
    struct LocalState {
        bool shouldUIBeVisible = true;
    };
    explicit SheetScreen(std::string id) : id(std::move(id)) {}
    std::string id;
    LocalState local;
    std::any builtWith;
    void updateLocalState(const std::function<void(LocalState&)>& change) { change(local); }
    std::string routeId() const override { return id; }
    bool show(const std::string&, const std::string&, bool, const std::any&, Sardel::Completion) override { return false; }
    bool hide(const std::string&, const std::string&, bool, const std::any&, bool, Sardel::Completion) override {
        return false;
    }
};

// The root of the played phone, answering its table.
struct Root final : UIKit::UIViewController, Sardel::RoutableWithConfiguration {
    Screen handler = Screen::mainTabbar;
    std::shared_ptr<Vornic::AnyStore> store;
    std::string routeId() const override { return ::routeId(handler); }
    Sardel::RouteTable routeTable() override { return RouteTables::table(handler, *this, store); }
};

std::set<std::string> requests(const Sardel::RouteTable& table) {
    std::set<std::string> out;
    for (Screen screen : allScreens())
        for (auto request : {NavigationRequest::show(routeId(screen)), NavigationRequest::hide(routeId(screen))})
            if (table.find(request)) out.insert(request.description());
    return out;
}

void registerEveryBuilder() {
    for (Screen screen : allScreens())
        for (auto form : {ScreenBuilders::Form::standard, ScreenBuilders::Form::onboarding})
            ScreenBuilders::set(
                screen,
                [screen](const ScreenBuilders::Request& request) {
                    auto built = std::make_shared<SheetScreen>(routeId(screen));
                    built->builtWith = request.context;
                    return built;
                },
                form);
}

struct Played : PlayedRoot {
    std::shared_ptr<Root> root = std::make_shared<Root>();
    std::vector<Runtime::Log::Entry> logged;

    void SetUp() override {
        root->store = hosted.store;
        launch([this] { return root; });
        Runtime::Log::setSink([this](const Runtime::Log::Entry& entry) { logged.push_back(entry); });
    }
    void TearDown() override {
        Runtime::Log::resetSink();
        RouteTables::clearHooks();
        ScreenBuilders::clear();
    }
    // A navigator over the key window, its root the tab bar already there.
    std::shared_ptr<Sardel::Navigator> startNavigator() {
        struct Installer final : Sardel::RootInstaller {
            bool installRoot(const std::string&, const std::any&, Sardel::Completion completion) override {
                if (completion) completion();
                return true;
            }
        };
        auto window = UIKit::UIWindow::keyWindow();
        if (!window) return nullptr;
        auto navigator = std::make_shared<Sardel::Navigator>();
        navigator->start(std::make_shared<Installer>(), window, "mainTabbar");
        return navigator;
    }
    std::shared_ptr<SheetScreen> presentSheet(UIKit::UIViewController& over, Screen id) {
        auto sheet = std::make_shared<SheetScreen>(routeId(id));
        over.present(sheet, false);
        settle();
        return sheet;
    }
};

} // namespace

TEST(RouteTablesContent, EveryScreenHandlesItsRequestsAndPresentsOnlyScreensThatHaveABuilder) {
    HostedStore hosted;
    struct Case {
        Screen handler;
        std::set<std::string> withBuilders;
        std::set<std::string> withoutBuilders;
    };
    const std::set<std::string> none;
    const std::vector<Case> cases{
        {Screen::mainTabbar,
         {"show(coursePicker)", "show(remindersPopup)",    "show(freeClassPicker)",   "hide(freeClassPicker)",
          "show(classDetails)", "hide(classDetails)",      "show(customizeSettings)", "show(coachPopup)",
          "show(reviewFlow)",   "hide(reviewFlow)",        "show(changeCoach)",       "show(meetOndessa)",
          "show(aboutYou)",     "show(remindersSettings)", "show(pickerPopup)",       "show(live)",
          "hide(live)",         "hide(classFeedback)",     "show(feedback)",          "show(legalUpdate)"},
         {"hide(freeClassPicker)", "hide(classDetails)", "hide(reviewFlow)", "hide(live)", "hide(classFeedback)"}},
        {Screen::coursePicker, {"show(coursePickerDetail)", "show(cardDetail)"}, none},
        {Screen::coursePickerDetail,
         {"hide(coursePickerDetail)", "hide(reviewFlow)"},
         {"hide(coursePickerDetail)", "hide(reviewFlow)"}},
        {Screen::customizeSettings,
         {"show(classSettingsConfirmation)", "show(courseSettingsConfirmation)", "hide(customizeSettings)"},
         {"hide(customizeSettings)"}},
        {Screen::classSettingsConfirmation, {"hide(classSettingsConfirmation)"}, {"hide(classSettingsConfirmation)"}},
        {Screen::cardDetail, {"hide(cardDetail)"}, {"hide(cardDetail)"}},
        {Screen::classDetails,
         {"show(customizeSettings)", "show(poseDetail)", "show(live)", "hide(live)", "hide(reviewFlow)"},
         {"hide(live)", "hide(reviewFlow)"}},
        {Screen::live, {"show(classFeedback)"}, none},
        {Screen::classFeedback, {"show(classFeedback)"}, none},
        {Screen::posesList, {"show(poseDetail)", "hide(reviewFlow)"}, {"hide(reviewFlow)"}},
        {Screen::onboardingChat,
         {"show(onboardingChat)", "show(cardDetail)", "show(coachPopup)"},
         {"show(onboardingChat)"}},
        {Screen::onboardingPickCoach,
         {"hide(onboardingPickCoach)", "show(onboardingChat)"},
         {"hide(onboardingPickCoach)", "show(onboardingChat)"}},
        {Screen::reviewFlow, {"show(reviewFlow)", "hide(reviewFlow)"}, {"hide(reviewFlow)"}},
        {Screen::aboutYou,
         {"show(changeName)", "show(changeGender)", "show(changeBirthYear)", "hide(aboutYou)"},
         {"hide(aboutYou)"}},
        {Screen::pickerPopup, {"hide(pickerPopup)"}, {"hide(pickerPopup)"}},
        {Screen::legalUpdate, {"hide(legalUpdate)"}, {"hide(legalUpdate)"}},
        {Screen::appSetup, none, none},
        {Screen::freeClassPicker, none, none},
        {Screen::remindersPopup, {"hide(remindersPopup)"}, {"hide(remindersPopup)"}},
        {Screen::onboarding, {"show(onboardingPickCoach)"}, {"show(onboardingPickCoach)"}},
        {Screen::loading, none, none},
    };
    for (bool builders : {true, false}) {
        if (builders) registerEveryBuilder();
        else ScreenBuilders::clear();
        for (const auto& c : cases) {
            auto screen = std::make_shared<Root>();
            EXPECT_EQ(requests(RouteTables::table(c.handler, *screen, hosted.store)), builders ? c.withBuilders : c.withoutBuilders)
                << routeId(c.handler) << (builders ? " with every builder" : " without builders");
        }
    }
    ScreenBuilders::clear();
}

TEST(RouteTablesContent, AScreenFindsItsTableThroughTheHookOnceTheAppHasInstalledIt) {
    HostedStore hosted;
    auto screen = std::make_shared<Root>();
    RouteTableHook::maker() = nullptr;
    EXPECT_EQ(RouteTableHook::tableFor(Screen::aboutYou, *screen, hosted.store).size(), 0u);
    const auto savedTabs = MainTabbar::registeredTabs();
    AppRoutes::registerAllRoutes();
    MainTabbar::registeredTabs() = savedTabs;
    EXPECT_EQ(requests(RouteTableHook::tableFor(Screen::aboutYou, *screen, hosted.store)),
              (std::set<std::string>{"hide(aboutYou)", "show(changeBirthYear)", "show(changeGender)", "show(changeName)"}));
}

TEST(RouteTablesContent, TheCoachPopupHasItsOnboardingFormOverTheChat) {
    HostedStore hosted;
    ScreenBuilders::set(Screen::coachPopup, [](const ScreenBuilders::Request&) {
        return std::make_shared<SheetScreen>("standard");
    });
    ScreenBuilders::set(
        Screen::coachPopup, [](const ScreenBuilders::Request&) { return std::make_shared<SheetScreen>("onboarding"); },
        ScreenBuilders::Form::onboarding);
    for (auto [handler, form] : {std::pair{Screen::mainTabbar, "standard"}, std::pair{Screen::onboardingChat, "onboarding"}}) {
        auto screen = std::make_shared<Root>();
        const auto table = RouteTables::table(handler, *screen, hosted.store);
        const auto& present = std::get<Sardel::NavigationInstruction::Present>(
            table.find(NavigationRequest::show("coachPopup"))->kind);
        EXPECT_EQ(std::dynamic_pointer_cast<SheetScreen>(present.builder({}))->id, form) << routeId(handler);
    }
    ScreenBuilders::clear();
}

TEST(ScreenBuildersDeathTest, AMissingOrWrongContextStopsWithTheRoutesText) {
    struct Case {
        Screen screen;
        std::any context;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{
             {Screen::classDetails, {}, "This navigation requires a class type"},
             {Screen::live, std::string("live"), "A LiveViewContext is required"},
             {Screen::coursePickerDetail, 3, "This navigation requires a course of type CoursePickerCardVM.CardType"},
             {Screen::legalUpdate, {}, "Invalid context"},
             {Screen::classFeedback, 1.5, "this navigation requires a class feedback context"},
         }) {
        ScreenBuilders::setTyped<std::vector<int>>(c.screen, [](const ScreenBuilders::Request&, const std::vector<int>&) {
            return std::make_shared<UIKit::UIViewController>();
        });
        auto builder = ScreenBuilders::find(c.screen);
        ASSERT_TRUE(builder);
        EXPECT_NE(builder({nullptr, std::vector<int>{1}, nullptr}), nullptr) << routeId(c.screen);
        EXPECT_DEATH(builder({nullptr, c.context, nullptr}), std::string(c.text) + "\\. File: App/Application/AppNavigation")
            << routeId(c.screen);
    }
    // The builders of the screens that exist stop with their routes' texts too.
    AppRoutes::registerScreenBuilders();
    EXPECT_DEATH(ScreenBuilders::find(Screen::live)({nullptr, 3, nullptr}), "A LiveViewContext is required\\. File: ");
    EXPECT_DEATH(ScreenBuilders::find(Screen::poseDetail)({nullptr, {}, nullptr}), "A context is required\\. File: ");
    ScreenBuilders::clear();
}

TEST_F(Played, ASettingsScreenHidesItsSheetThenIsDismissedAfterTheDelayEvenWhenReleased) {
    RouteTables::setSheetHider(Screen::customizeSettings, RouteTables::localStateSheetHider<SheetScreen>());
    for (bool released : {false, true}) {
        std::shared_ptr<SheetScreen> sheet = presentSheet(*root, Screen::customizeSettings);
        auto hide = std::get<Sardel::NavigationInstruction::Custom>(
            RouteTables::hideWithAnimation(Screen::customizeSettings, *sheet).kind);
        int completions = 0;
        hide.perform("customizeSettings", "customizeSettings", true, {}, [&] { ++completions; });
        EXPECT_FALSE(sheet->local.shouldUIBeVisible);
        runner.advance(0.29);
        EXPECT_EQ(root->presentedViewController(), sheet);
        EXPECT_EQ(completions, 0);
        if (released) {
            root->dismiss(false);
            settle();
            std::weak_ptr<SheetScreen> weak = sheet;
            sheet.reset();
            ASSERT_TRUE(weak.expired());
        }
        runner.advance(0.02);
        settle();
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(completions, 1) << (released ? "released" : "on screen");
        EXPECT_EQ(logged.size(), released ? 1u : 0u);
        logged.clear();
    }
}

TEST_F(Played, TheTabBarHidesTheSheetItPresentsAndAnswersNotHandledForAnotherScreen) {
    std::vector<std::string> hidden;
    RouteTables::setCoursePickerHider([&](UIKit::UIViewController& sheet, std::function<void()> then) {
        hidden.push_back("picker " + dynamic_cast<SheetScreen&>(sheet).id);
        RouteTables::afterSheetDelay(std::move(then));
    });
    RouteTables::setSheetHider(Screen::remindersPopup, RouteTables::localStateSheetHider<SheetScreen>());
    for (Screen sheetId : {Screen::coursePicker, Screen::remindersPopup}) {
        const std::string id = routeId(sheetId);
        auto sheet = presentSheet(*root, sheetId);
        // The picker with its course detail open goes away as a whole.
        if (sheetId == Screen::coursePicker) presentSheet(*sheet, Screen::coursePickerDetail);
        int completions = 0;
        ASSERT_TRUE(root->hide(id, id, true, {}, false, [&] { ++completions; })) << id;
        runner.advance(0.29);
        EXPECT_EQ(root->presentedViewController(), sheet) << id;
        runner.advance(0.02);
        settle();
        EXPECT_EQ(root->presentedViewController(), nullptr) << id;
        EXPECT_EQ(completions, 1) << id;
        if (sheetId == Screen::remindersPopup) {
            EXPECT_FALSE(sheet->local.shouldUIBeVisible);
        }
    }
    EXPECT_EQ(hidden, std::vector<std::string>{"picker coursePicker"});

    // Another screen in front, with the picker above it: not the bar's to hide.
    auto other = presentSheet(*root, Screen::classDetails);
    presentSheet(*other, Screen::coursePicker);
    int completions = 0;
    EXPECT_FALSE(root->hide("coursePicker", "coursePicker", true, {}, false, [&] { ++completions; }));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].message.find("it presents \"classDetails\""), std::string::npos) << logged[0].message;
    root->dismiss(false);
    settle();
    // Nothing presented: not handled, nothing worth a line.
    EXPECT_FALSE(root->hide("remindersPopup", "remindersPopup", true, {}, false, [&] { ++completions; }));
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(Played, TheTabBarPresentsWithTheBuildersAndNavigationCompletesEveryHide) {
    registerEveryBuilder();
    auto navigator = startNavigator();
    ASSERT_NE(navigator, nullptr);
    std::vector<bool> results;
    auto done = [&](tl::expected<void, Foundation::Error> result) { results.push_back(result.has_value()); };
    navigator->show("classDetails", false, std::string("daily"), done);
    settle();
    auto details = std::dynamic_pointer_cast<SheetScreen>(root->presentedViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(std::any_cast<std::string>(details->builtWith), "daily");
    navigator->hide("classDetails", false, {}, false, done);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // A route that is not on screen: the hide completes.
    navigator->hide("coursePicker", true, {}, false, done);
    settle();
    EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
}

TEST_F(Played, HidingTheFeedbackChatBringsBackTheTabBarFromUnderTheClass) {
    auto navigator = startNavigator();
    ASSERT_NE(navigator, nullptr);
    // The class details, the class, and the chat's steps, each over the one before.
    std::shared_ptr<UIKit::UIViewController> top = root;
    for (Screen shown : {Screen::classDetails, Screen::live, Screen::classFeedback, Screen::classFeedback})
        top = presentSheet(*top, shown);
    std::vector<bool> results;
    navigator->hide("classFeedback", true, {}, true, [&](tl::expected<void, Foundation::Error> result) {
        results.push_back(result.has_value());
    });
    runner.advance(1);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(results, std::vector<bool>{true});
}

TEST(RouteTablesWithoutWindow, ReplacingTheRootWithoutAKeyWindowCompletesAndLogs) {
    ASSERT_EQ(UIKit::UIWindow::keyWindow(), nullptr);
    std::vector<Runtime::Log::Entry> logged;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { logged.push_back(entry); });
    bool ran = false;
    auto instruction = RouteTables::replacingRoot(Sardel::NavigationInstruction::custom(
        [&](const std::string&, const std::string&, bool, const std::any&, Sardel::Completion) { ran = true; }));
    int completions = 0;
    std::get<Sardel::NavigationInstruction::Custom>(instruction.kind)
        .perform("onboardingChat", "onboardingChat", false, {}, [&] { ++completions; });
    Runtime::Log::resetSink();
    EXPECT_FALSE(ran);
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].message.find("no key window"), std::string::npos);
}

namespace {

// A table as text: each request with the kind of its instruction, and the
// option of a dismissal.
std::set<std::string> entries(const Sardel::RouteTable& table) {
    std::set<std::string> out;
    for (Screen screen : allScreens())
        for (auto request : {NavigationRequest::show(routeId(screen)), NavigationRequest::hide(routeId(screen))}) {
            const auto* instruction = table.find(request);
            if (!instruction) continue;
            std::string kind = "custom";
            if (std::holds_alternative<Sardel::NavigationInstruction::Present>(instruction->kind)) kind = "present";
            if (const auto* dismiss = std::get_if<Sardel::NavigationInstruction::Dismiss>(&instruction->kind))
                kind = "dismiss " + std::to_string(dismiss->option);
            out.insert(request.description() + " " + kind);
        }
    return out;
}

// A context each screen's builder takes.
std::any contextFor(Screen screen) {
    switch (screen) {
    case Screen::coursePickerDetail: return CoursePickerLogic::CardType{};
    case Screen::cardDetail: return CoursePickerLogic::CardDetailContext{};
    case Screen::customizeSettings: return ClassSettings::CustomizeSettingsLS{};
    case Screen::classSettingsConfirmation: return ClassSettings::ClassSettingsConfirmationLS{};
    case Screen::courseSettingsConfirmation: return ClassSettings::CourseSettingsConfirmationLS{};
    case Screen::remindersPopup: return RemindersLogic::RemindersPopupLS{};
    case Screen::coachPopup: return CoachPopupLogic::Context{};
    case Screen::classDetails: return UIState::ClassDetailState::ClassType::daily(Models::ZaveClass{});
    case Screen::live: return LiveLogic::LiveViewContext{};
    case Screen::classFeedback: return ClassFeedbackLogic::Context{};
    case Screen::poseDetail: return PoseDetailLS{};
    case Screen::reviewFlow: return ReviewFlowLogic::Context{ReviewFlowLogic::Step::questionShown, {}};
    case Screen::remindersSettings: return ProfileLogic::RemindersSettingsLocalState{};
    case Screen::pickerPopup: return ProfileLogic::PickerPopupLocalState{};
    case Screen::legalUpdate: {
        const auto url = *Foundation::URL::string("https://example.com/legal");
        return LegalLogic::LegalUpdateLS{"1", "1", url, url};
    }
    case Screen::onboardingChat: return Models::OnboardingData::OnboardingState{};
    default: return {};
    }
}

} // namespace

// The app's navigation walked as the app walks it: from its roots, through
// the table each real screen answers, into the screens the tables build. Every
// screen but "loading" is reached; each answers the one table RouteTables
// gives for its route id; and each presented screen can be hidden by its own
// table or by one of the screens under it.
TEST(AppNavigation, EveryScreenIsReachedThroughTheOneTableAndCanBeLeft) {
    HostedStore hosted;
    const auto savedTabs = MainTabbar::registeredTabs();
    AppRoutes::registerAllRoutes();
    // Again: an earlier test may have cleared what the first call registered.
    AppRoutes::registerScreenBuilders();
    AppRoutes::registerShellRoutes();
    AppRoutes::registerOnboardingRoutes();
    AppRoutes::registerTabRoutes();
    const std::shared_ptr<Vornic::AnyStore> store = hosted.store;

    std::set<Screen> reached;
    std::map<Screen, bool> leavable;                            // presented screens only
    std::vector<std::shared_ptr<UIKit::UIViewController>> keep; // the built screens live to the end
    // `under`: the screens this one stands on, whose tables are read as they
    // are while it is shown (the tab bar hides only the sheet it presents).
    using Controllers = std::vector<std::shared_ptr<UIKit::UIViewController>>;
    auto tableOf = [](const std::shared_ptr<UIKit::UIViewController>& controller) {
        auto* routable = dynamic_cast<Sardel::RoutableWithConfiguration*>(controller.get());
        return routable ? routable->routeTable() : Sardel::RouteTable();
    };
    std::function<void(const std::shared_ptr<UIKit::UIViewController>&, Controllers)> visit =
        [&](const std::shared_ptr<UIKit::UIViewController>& controller, Controllers under) {
            keep.push_back(controller);
            auto* routable = dynamic_cast<Sardel::RoutableWithConfiguration*>(controller.get());
            const auto id = routable ? screenFromString(routable->routeId()) : std::nullopt;
            if (id) {
                reached.insert(*id);
                const auto table = routable->routeTable();
                EXPECT_EQ(entries(table), entries(RouteTables::table(*id, *controller, store)))
                    << routeId(*id) << " answers a table of its own";
                if (leavable.count(*id)) {
                    const auto hide = NavigationRequest::hide(routeId(*id));
                    leavable[*id] = table.find(hide) || std::any_of(under.begin(), under.end(), [&](const auto& below) {
                                        return tableOf(below).find(hide) != nullptr;
                                    });
                }
                under.push_back(controller);
                for (Screen target : allScreens()) {
                    if (reached.count(target)) continue;
                    const auto* show = table.find(NavigationRequest::show(routeId(target)));
                    if (!show) continue;
                    if (const auto* present = std::get_if<Sardel::NavigationInstruction::Present>(&show->kind)) {
                        leavable[target] = false;
                        auto next = present->builder(contextFor(target));
                        controller->present(next, false);
                        visit(next, under);
                        controller->dismiss(false);
                    } else if (target == Screen::onboardingPickCoach) {
                        // It takes the root's place.
                        visit(std::make_shared<Onboarding::OnboardingPickCoachVC>(store, false), {});
                    } else {
                        reached.insert(target);
                    }
                }
            }
            for (const auto& child : controller->children()) visit(child, under);
        };
    for (Screen root : {Screen::appSetup, Screen::onboarding, Screen::onboardingChat, Screen::mainTabbar}) {
        auto& builder = AppRoutes::roots()[routeId(root)];
        ASSERT_TRUE(builder) << routeId(root);
        auto built = builder(store, contextFor(root));
        ASSERT_NE(built, nullptr) << routeId(root);
        visit(built, {});
    }

    std::set<Screen> expected(allScreens().begin(), allScreens().end());
    expected.erase(Screen::loading);
    EXPECT_EQ(reached, expected);
    for (const auto& [screen, canLeave] : leavable) EXPECT_TRUE(canLeave) << routeId(screen) << " has no way out";
    ScreenBuilders::clear();
    RouteTables::clearHooks();
    MainTabbar::registeredTabs() = savedTabs;
}
