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
#include "App/UI/CoursePicker/CardDetail/CardDetailVC.hpp"
#include "App/UI/CoursePicker/CoachPopup/CoachPopupVC.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerNavigationVC.hpp"
#include "App/UI/Player/Live/LiveVC.hpp"
#include "App/UI/Profile/AboutYou/AboutYouVC.hpp"
#include "App/UI/Profile/EditSheets/EditSheets.hpp"
#include "Platform/Prestal/Prestal.hpp"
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
        // The flag that localStateSheetHider<SheetScreen>() turns off when a sheet is asked to
        // hide. The tests read it to see that the sheet was told to go before it was dismissed.
        bool shouldUIBeVisible = true;
    };
    explicit SheetScreen(std::string id) : id(std::move(id)) {}
    std::string id;
    LocalState local;
    // The context the builder received, kept so a test can prove that it travelled unchanged from
    // the navigation call to the new screen.
    std::any builtWith;
    // Applies the change at once, with no store or view involved, so a test can look at the local
    // state right after the call.
    void updateLocalState(const std::function<void(LocalState&)>& change) { change(local); }
    std::string routeId() const override { return id; }
    // False means not handled. The sheet answers no request itself, so showing and hiding are left
    // to the screens under it.
    bool show(const std::string&, const std::string&, bool, const std::any&, Sardel::Completion) override { return false; }
    bool hide(const std::string&, const std::string&, bool, const std::any&, bool, Sardel::Completion) override {
        return false;
    }
};

// The root of the played phone, answering its table.
struct Root final : UIKit::UIViewController, Sardel::RoutableWithConfiguration {
    // Chooses whose table this controller answers with, which lets one class stand in for any
    // screen. The tab bar is the default because it is the root of the played phone.
    Screen handler = Screen::mainTabbar;
    std::shared_ptr<Vornic::AnyStore> store;
    // The leading :: is needed: inside the class the member routeId() hides the free function that
    // turns a Screen into its text.
    std::string routeId() const override { return ::routeId(handler); }
    // The table is built anew on every call, so it reflects the builders registered and the sheet
    // presented at that moment.
    Sardel::RouteTable routeTable() override { return RouteTables::table(handler, *this, store); }
};

// Probes the table with a show and a hide request for each known screen and keeps the ones it
// answers. The result is a set, so the order in which a table adds its entries does not matter.
std::set<std::string> requests(const Sardel::RouteTable& table) {
    std::set<std::string> out;
    for (Screen screen : allScreens())
        for (auto request : {NavigationRequest::show(routeId(screen)), NavigationRequest::hide(routeId(screen))})
            if (table.find(request)) out.insert(request.description());
    return out;
}

// Registers a plain sheet for both forms of every screen. The builder gives the sheet the screen's
// route id and stores the context, but takes no notice of the store or the presenter.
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

// The root is handed the hosted store before the launch, since its table needs one. The log sink
// is set after the launch, so logged holds only what the test itself causes.
struct Played : PlayedRoot {
    std::shared_ptr<Root> root = std::make_shared<Root>();
    std::vector<Runtime::Log::Entry> logged;

    void SetUp() override {
        root->store = hosted.store;
        launch([this] { return root; });
        Runtime::Log::setSink([this](const Runtime::Log::Entry& entry) { logged.push_back(entry); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to be removed before the fixture is destroyed.
        // Hooks and builders are cleared too, because they would otherwise reach into the next
        // test.
        Runtime::Log::resetSink();
        RouteTables::clearHooks();
        ScreenBuilders::clear();
    }
    // A navigator over the key window, its root the tab bar already there.
    std::shared_ptr<Sardel::Navigator> startNavigator() {
        // Reports success and completes without installing anything: the root is already in the
        // window, and the navigator only needs an installer to start with.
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
    // Presents without animation and settles, so the sheet is in place when the call returns.
    // Returning it lets a caller stack the next sheet on top.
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
    // The second set is what stays when no builder is registered: hides, and shows that replace or
    // extend what is there without building a new screen through a builder.
    struct Case {
        Screen handler;
        std::set<std::string> withBuilders;
        std::set<std::string> withoutBuilders;
    };
    const std::set<std::string> none;
    // For the tab bar 20 requests shrink to 5 without builders, and all 15 shows are gone. Its
    // hides for the course picker and the reminders popup are absent from both sets, because the
    // controller used here presents nothing and the bar hides only a sheet it presents itself.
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
    // The round with builders comes first and the clear in the second round removes them all, so
    // the smaller sets are measured from an empty registry.
    for (bool builders : {true, false}) {
        if (builders) registerEveryBuilder();
        else ScreenBuilders::clear();
        for (const auto& c : cases) {
            auto screen = std::make_shared<Root>();
            // Exact equality, so an added request fails the test just as a missing one does. A new
            // route needs its entry in the cases above.
            EXPECT_EQ(requests(RouteTables::table(c.handler, *screen, hosted.store)), builders ? c.withBuilders : c.withoutBuilders)
                << routeId(c.handler) << (builders ? " with every builder" : " without builders");
        }
    }
    ScreenBuilders::clear();
}

TEST(RouteTablesContent, AScreenFindsItsTableThroughTheHookOnceTheAppHasInstalledIt) {
    HostedStore hosted;
    auto screen = std::make_shared<Root>();
    // With no maker installed the hook answers an empty table instead of failing, which lets a
    // screen be used without the app's navigation.
    RouteTableHook::maker() = nullptr;
    EXPECT_EQ(RouteTableHook::tableFor(Screen::aboutYou, *screen, hosted.store).size(), 0u);
    // registerAllRoutes() also touches the registered tabs, so they are saved before it and put
    // back straight after. The maker it installs stays for the rest of the process.
    const auto savedTabs = MainTabbar::registeredTabs();
    AppRoutes::registerAllRoutes();
    MainTabbar::registeredTabs() = savedTabs;
    EXPECT_EQ(requests(RouteTableHook::tableFor(Screen::aboutYou, *screen, hosted.store)),
              (std::set<std::string>{"hide(aboutYou)", "show(changeBirthYear)", "show(changeGender)", "show(changeName)"}));
}

TEST_F(Played, ASettingsScreenHidesItsSheetThenIsDismissedAfterTheDelayEvenWhenReleased) {
    // The hook tells the route table how to hide this kind of sheet. Here it only switches the
    // local flag, and the dismissal follows after the delay.
    RouteTables::setSheetHider(Screen::customizeSettings, RouteTables::localStateSheetHider<SheetScreen>());
    for (bool released : {false, true}) {
        std::shared_ptr<SheetScreen> sheet = presentSheet(*root, Screen::customizeSettings);
        // The instruction is taken apart and performed by hand, without a navigator, so the timing
        // seen below is its own. std::get throws if the instruction is not a custom one.
        auto hide = std::get<Sardel::NavigationInstruction::Custom>(
            RouteTables::hideWithAnimation(Screen::customizeSettings, *sheet).kind);
        int completions = 0;
        hide.perform("customizeSettings", "customizeSettings", true, {}, [&] { ++completions; });
        EXPECT_FALSE(sheet->local.shouldUIBeVisible);
        // Stops just short of the delay. The later step of 0.02 brings the total to 0.31 seconds,
        // so the two readings place the dismissal between 0.29 and 0.31.
        runner.advance(0.29);
        EXPECT_EQ(root->presentedViewController(), sheet);
        EXPECT_EQ(completions, 0);
        if (released) {
            root->dismiss(false);
            settle();
            // The weak pointer proves that the pending step does not keep the sheet alive. If it
            // did, the released round would test nothing different from the first.
            std::weak_ptr<SheetScreen> weak = sheet;
            sheet.reset();
            ASSERT_TRUE(weak.expired());
        }
        runner.advance(0.02);
        settle();
        EXPECT_EQ(root->presentedViewController(), nullptr);
        // The completion runs exactly once in both rounds, so a navigation waiting for it goes on
        // even when the sheet has vanished in the meantime.
        EXPECT_EQ(completions, 1) << (released ? "released" : "on screen");
        // Only the released round leaves a log line. The list is emptied after each round so the
        // counts do not add up.
        EXPECT_EQ(logged.size(), released ? 1u : 0u);
        logged.clear();
    }
}

TEST_F(Played, TheTabBarHidesTheSheetItPresentsAndAnswersNotHandledForAnotherScreen) {
    std::vector<std::string> hidden;
    // The picker has a hider of its own, which receives the sheet and the step to run once it is
    // hidden. Passing that step to afterSheetDelay gives it the same timing as the other sheets,
    // so one set of checks fits both.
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
        // True comes back at once and means the request was accepted. The completion is a separate
        // signal and arrives only after the delay.
        ASSERT_TRUE(root->hide(id, id, true, {}, false, [&] { ++completions; })) << id;
        runner.advance(0.29);
        // At 0.29 seconds the sheet is still presented, and 0.02 later it has to be gone, the same
        // bracket around the delay as in the settings test.
        EXPECT_EQ(root->presentedViewController(), sheet) << id;
        runner.advance(0.02);
        settle();
        EXPECT_EQ(root->presentedViewController(), nullptr) << id;
        EXPECT_EQ(completions, 1) << id;
        if (sheetId == Screen::remindersPopup) {
            EXPECT_FALSE(sheet->local.shouldUIBeVisible);
        }
    }
    // One entry for two hidden sheets: the reminders popup went through its own hider, and the
    // course detail above the picker was not hidden separately.
    EXPECT_EQ(hidden, std::vector<std::string>{"picker coursePicker"});

    // Another screen in front, with the picker above it: not the bar's to hide.
    auto other = presentSheet(*root, Screen::classDetails);
    // The picker is now two levels above the root, which directly presents the class details. The
    // bar judges by its direct sheet alone, so it refuses.
    presentSheet(*other, Screen::coursePicker);
    int completions = 0;
    EXPECT_FALSE(root->hide("coursePicker", "coursePicker", true, {}, false, [&] { ++completions; }));
    // A refusal caused by a different sheet is logged with the name of the sheet in the way.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].message.find("it presents \"classDetails\""), std::string::npos) << logged[0].message;
    root->dismiss(false);
    settle();
    // Nothing presented: not handled, nothing worth a line.
    EXPECT_FALSE(root->hide("remindersPopup", "remindersPopup", true, {}, false, [&] { ++completions; }));
    // A request that is not handled never calls its completion. Here that covers both the blocked
    // hide and the one with nothing presented.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(Played, TheTabBarPresentsWithTheBuildersAndNavigationCompletesEveryHide) {
    // The builders must exist before the request is made, since without one the tab bar's table
    // has no entry for showing the class details.
    registerEveryBuilder();
    auto navigator = startNavigator();
    ASSERT_NE(navigator, nullptr);
    std::vector<bool> results;
    auto done = [&](tl::expected<void, Foundation::Error> result) { results.push_back(result.has_value()); };
    // The string travels as the context through the navigator and the table into the builder,
    // where the sheet keeps it in builtWith.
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
    // One result each for the show, the hide and the hide of a route that was not on screen, and
    // all three count as success.
    EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
}

TEST_F(Played, HidingTheFeedbackChatBringsBackTheTabBarFromUnderTheClass) {
    auto navigator = startNavigator();
    ASSERT_NE(navigator, nullptr);
    // The class details, the class, and the chat's steps, each over the one before.
    std::shared_ptr<UIKit::UIViewController> top = root;
    // The feedback chat appears twice because each step of the chat is presented over the previous
    // one. With the details and the class this makes four screens above the tab bar.
    for (Screen shown : {Screen::classDetails, Screen::live, Screen::classFeedback, Screen::classFeedback})
        top = presentSheet(*top, shown);
    std::vector<bool> results;
    // A single request has to take away all four screens, not just the topmost chat step, and
    // still report back only once.
    navigator->hide("classFeedback", true, {}, true, [&](tl::expected<void, Foundation::Error> result) {
        results.push_back(result.has_value());
    });
    // The request is animated, so the clock is moved a full second to let the hiding and its delay
    // run out before the check.
    runner.advance(1);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(results, std::vector<bool>{true});
}

TEST(RouteTablesWithoutWindow, ReplacingTheRootWithoutAKeyWindowCompletesAndLogs) {
    // A precondition and not the thing under test: if a window from another test were still alive,
    // the branch without a window would not be reached.
    ASSERT_EQ(UIKit::UIWindow::keyWindow(), nullptr);
    std::vector<Runtime::Log::Entry> logged;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { logged.push_back(entry); });
    bool ran = false;
    // The wrapped instruction only records that it ran, so the test can tell a skipped replacement
    // from one that was carried out.
    auto instruction = RouteTables::replacingRoot(Sardel::NavigationInstruction::custom(
        [&](const std::string&, const std::string&, bool, const std::any&, Sardel::Completion) { ran = true; }));
    int completions = 0;
    std::get<Sardel::NavigationInstruction::Custom>(instruction.kind)
        .perform("onboardingChat", "onboardingChat", false, {}, [&] { ++completions; });
    // The sink refers to a local vector, so it is taken down before the checks, and no later log
    // line can reach the vector once the test has ended.
    Runtime::Log::resetSink();
    EXPECT_FALSE(ran);
    // The completion is called although nothing was replaced. Without it, whoever waits for this
    // navigation would wait forever.
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].message.find("no key window"), std::string::npos);
}

namespace {

// A table as text: each request with the kind of its instruction, and the
// option of a dismissal.
std::set<std::string> entries(const Sardel::RouteTable& table) {
    // Two tables count as equal when they answer the same requests with the same kinds of
    // instruction, in lines such as "show(live) present". Builders and custom closures cannot be
    // compared, so they do not take part.
    std::set<std::string> out;
    for (Screen screen : allScreens())
        for (auto request : {NavigationRequest::show(routeId(screen)), NavigationRequest::hide(routeId(screen))}) {
            const auto* instruction = table.find(request);
            if (!instruction) continue;
            // Custom is the fallback: anything that is neither a presentation nor a dismissal is
            // listed under this word.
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
    // std::any_cast matches the exact type, so each case has to return precisely the type its
    // builder asks for. Screens that take no context get an empty any from the default.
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
    // The step is named explicitly, while the second member, written as empty braces, keeps its
    // default value.
    case Screen::remindersSettings: return ProfileLogic::RemindersSettingsLocalState{};
    case Screen::pickerPopup: return ProfileLogic::PickerPopupLocalState{};
    case Screen::legalUpdate: {
        const auto url = *Foundation::URL::string("https://example.com/legal");
        return LegalLogic::LegalUpdateLS{"1", "1", url, url};
    }
    // Needed for a root: the onboarding chat is one of the screens the walk starts from, and its
    // builder gets this state there.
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
    // Installs the table hook along with the rest, so the screens built below answer with their
    // own tables. The tabs were saved just before, because this call changes them.
    AppRoutes::registerAllRoutes();
    // Again: an earlier test may have cleared what the first call registered.
    AppRoutes::registerScreenBuilders();
    AppRoutes::registerShellRoutes();
    AppRoutes::registerOnboardingRoutes();
    AppRoutes::registerTabRoutes();
    const std::shared_ptr<Vornic::AnyStore> store = hosted.store;

    std::set<Screen> reached;
    // A key appears when a screen is about to be presented and starts as false. The visit turns it
    // true once a hide is found, so a value still false at the end marks a screen with no way out.
    std::map<Screen, bool> leavable;                            // presented screens only
    std::vector<std::shared_ptr<UIKit::UIViewController>> keep; // the built screens live to the end
    // `under`: the screens this one stands on, whose tables are read as they
    // are while it is shown (the tab bar hides only the sheet it presents).
    using Controllers = std::vector<std::shared_ptr<UIKit::UIViewController>>;
    // A controller that has no table counts as an empty one, so plain containers among the screens
    // below are passed over.
    auto tableOf = [](const std::shared_ptr<UIKit::UIViewController>& controller) {
        auto* routable = dynamic_cast<Sardel::RoutableWithConfiguration*>(controller.get());
        return routable ? routable->routeTable() : Sardel::RouteTable();
    };
    // A std::function and not a plain lambda, because the body calls itself through the captured
    // variable. The list of screens below is passed by value, so what one branch adds does not
    // leak into its siblings.
    std::function<void(const std::shared_ptr<UIKit::UIViewController>&, Controllers)> visit =
        [&](const std::shared_ptr<UIKit::UIViewController>& controller, Controllers under) {
            keep.push_back(controller);
            auto* routable = dynamic_cast<Sardel::RoutableWithConfiguration*>(controller.get());
            // Empty for a controller without a table or with an unknown route id. Such a
            // controller is not counted, but its children are still visited.
            const auto id = routable ? screenFromString(routable->routeId()) : std::nullopt;
            if (id) {
                // Marked before the table is followed, which ends the cycles: the feedback chat
                // can show itself, and that entry is then skipped.
                reached.insert(*id);
                const auto table = routable->routeTable();
                EXPECT_EQ(entries(table), entries(RouteTables::table(*id, *controller, store)))
                    << routeId(*id) << " answers a table of its own";
                // Roots, tabs and screens that replace the root have no key here and need no hide.
                // Only presented screens are held to the rule.
                if (leavable.count(*id)) {
                    const auto hide = NavigationRequest::hide(routeId(*id));
                    // The screen's own table is asked first, then those of the screens below. For
                    // example, the class details answer the hide of the class that is shown over
                    // them.
                    leavable[*id] = table.find(hide) || std::any_of(under.begin(), under.end(), [&](const auto& below) {
                                        return tableOf(below).find(hide) != nullptr;
                                    });
                }
                // Added only after the check above, so that the list held just the screens
                // underneath. From here on it includes this screen, for the ones it presents and
                // for its children.
                under.push_back(controller);
                for (Screen target : allScreens()) {
                    // Each target is followed from the first table that shows it. Others may offer
                    // it too, but it is neither built nor checked for a way out a second time.
                    if (reached.count(target)) continue;
                    const auto* show = table.find(NavigationRequest::show(routeId(target)));
                    if (!show) continue;
                    if (const auto* present = std::get_if<Sardel::NavigationInstruction::Present>(&show->kind)) {
                        // The key must exist before the visit, because the visit checks for a way
                        // out only when it finds one.
                        leavable[target] = false;
                        auto next = present->builder(contextFor(target));
                        // The screen is truly presented during the visit, since the tab bar's
                        // table depends on what it presents. The dismissal after the visit frees
                        // this controller for its next target.
                        controller->present(next, false);
                        visit(next, under);
                        controller->dismiss(false);
                    } else if (target == Screen::onboardingPickCoach) {
                        // It takes the root's place.
                        visit(std::make_shared<Onboarding::OnboardingPickCoachVC>(store, false), {});
                    } else {
                        // Any other show that is not a presentation is counted as reached without
                        // being carried out. This does not hide a root from the walk, because the
                        // loop over the roots visits each one whether or not it is already marked.
                        reached.insert(target);
                    }
                }
            }
            // Children are visited even if already reached. For the tab bar this is how the
            // screens inside the tabs come in, with the bar itself in their list of screens below.
            for (const auto& child : controller->children()) visit(child, under);
        };
    for (Screen root : {Screen::appSetup, Screen::onboarding, Screen::onboardingChat, Screen::mainTabbar}) {
        // The root form is a separate registration from the standard and onboarding forms used
        // when a table presents a screen.
        auto builder = ScreenBuilders::find(root, ScreenBuilders::Form::root);
        ASSERT_TRUE(builder) << routeId(root);
        auto built = builder({store, contextFor(root), nullptr});
        ASSERT_NE(built, nullptr) << routeId(root);
        visit(built, {});
    }

    std::set<Screen> expected(allScreens().begin(), allScreens().end());
    // Loading is the one screen the walk is not expected to meet. Since the sets are compared for
    // equality, the test would also fail if some table began to lead there.
    expected.erase(Screen::loading);
    EXPECT_EQ(reached, expected);
    for (const auto& [screen, canLeave] : leavable) EXPECT_TRUE(canLeave) << routeId(screen) << " has no way out";
    ScreenBuilders::clear();
    // The three calls undo what the registrations at the top left in shared state, so later tests
    // find no builders or hooks and the tabs they had before.
    RouteTables::clearHooks();
    MainTabbar::registeredTabs() = savedTabs;
}

// The builders the app installs, each called as a table calls it: the screen
// it makes, made unconnected (but the coach popup over the onboarding chat),
// in the presentation the app gives it, with the transition library where the
// screen's views move into those of the screen under it.
TEST(ScreenBuilders, TheAppsBuildersMakeTheirScreensUnconnectedInTheirPresentations) {
    using Style = UIKit::UIModalPresentationStyle;
    using ScreenBuilders::Form;
    // The builders are called directly, without a table, which is why the screens come out
    // unconnected. The course picker is missing from the list and is checked on its own below,
    // because it is a navigation stack.
    HostedStore hosted;
    AppRoutes::registerScreenBuilders();
    struct Case {
        Screen screen;
        Form form;
        Style style;
        bool prestal;
        // Has a default so that only the one row that differs needs to state it: the onboarding
        // form of the coach popup, which its builder already connects.
        bool connected = false;
    };
    // `automatic`: the builder leaves the screen's own style, the platform's default.
    for (const auto& c : std::vector<Case>{
        {Screen::remindersPopup, Form::standard, Style::overCurrentContext, false},
        {Screen::freeClassPicker, Form::standard, Style::overCurrentContext, false},
        {Screen::classDetails, Form::standard, Style::overFullScreen, false},
        {Screen::customizeSettings, Form::standard, Style::overCurrentContext, false},
        {Screen::coachPopup, Form::standard, Style::overCurrentContext, false},
        {Screen::coachPopup, Form::onboarding, Style::overFullScreen, false, true},
        {Screen::reviewFlow, Form::standard, Style::overFullScreen, true},
        {Screen::changeCoach, Form::standard, Style::automatic, false},
        {Screen::meetOndessa, Form::standard, Style::overFullScreen, false},
        {Screen::aboutYou, Form::standard, Style::fullScreen, false},
        {Screen::remindersSettings, Form::standard, Style::automatic, false},
        {Screen::pickerPopup, Form::standard, Style::overCurrentContext, false},
        {Screen::live, Form::standard, Style::overFullScreen, false},
        {Screen::feedback, Form::standard, Style::overCurrentContext, false},
        {Screen::legalUpdate, Form::standard, Style::overFullScreen, false},
        {Screen::coursePickerDetail, Form::standard, Style::overCurrentContext, true},
        {Screen::cardDetail, Form::standard, Style::overCurrentContext, true},
        {Screen::classSettingsConfirmation, Form::standard, Style::overCurrentContext, false},
        {Screen::courseSettingsConfirmation, Form::standard, Style::overCurrentContext, false},
        {Screen::poseDetail, Form::standard, Style::overFullScreen, false},
        {Screen::classFeedback, Form::standard, Style::fullScreen, true},
        {Screen::changeName, Form::standard, Style::overCurrentContext, true},
        {Screen::changeGender, Form::standard, Style::overFullScreen, true},
        {Screen::changeBirthYear, Form::standard, Style::overFullScreen, true},
         }) {
        // The coach popup occurs twice, so the form is added to the name to tell the two apart in
        // a failure message.
        const std::string name = routeId(c.screen) + (c.form == Form::onboarding ? " (onboarding)" : "");
        auto builder = ScreenBuilders::find(c.screen, c.form);
        ASSERT_TRUE(builder) << name;
        auto built = builder({hosted.store, contextFor(c.screen), nullptr});
        ASSERT_NE(built, nullptr) << name;
        auto* routable = dynamic_cast<Sardel::Routable*>(built.get());
        ASSERT_NE(routable, nullptr) << name;
        // Ties the registration to the screen: a builder stored under the wrong Screen would make
        // a controller with another route id.
        EXPECT_EQ(routable->routeId(), routeId(c.screen));
        auto screen = std::dynamic_pointer_cast<Sardel::AnyViewController>(built);
        ASSERT_NE(screen, nullptr) << name;
        // A screen connected by its builder where the table should do it, or the reverse, fails
        // here. The table's side is covered by the last of the plain builder tests.
        EXPECT_EQ(screen->connected(), c.connected) << name;
        EXPECT_EQ(built->modalPresentationStyle, c.style) << name;
        EXPECT_EQ(Prestal::isEnabled(*built), c.prestal) << name;
        // Expected to be true for the onboarding form alone, so the standard form of the same
        // popup must leave it off.
        EXPECT_EQ(built->definesPresentationContext, c.form == Form::onboarding) << name;
    }

    // The course picker: its list alone on its stack, no navigation bar.
    auto picker = std::dynamic_pointer_cast<CoursePicker::CoursePickerNavigationVC>(
        ScreenBuilders::find(Screen::coursePicker)({hosted.store, {}, nullptr}));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->store, hosted.store);
    EXPECT_TRUE(picker->isNavigationBarHidden());
    // Comparing the whole vector proves two things at once: the list screen is the one on the
    // stack, and nothing else lies beneath or above it.
    EXPECT_EQ(picker->viewControllers(),
              (std::vector<std::shared_ptr<UIKit::UIViewController>>{picker->listViewController()}));
    EXPECT_EQ(picker->modalPresentationStyle, Style::overCurrentContext);
    ScreenBuilders::clear();
    RouteTables::clearHooks();
}

// What the screens start with: the context, and for the class screen the
// values of a class that starts loading at its beginning.
TEST(ScreenBuilders, TheNewScreensStartFromTheirContexts) {
    HostedStore hosted;
    AppRoutes::registerScreenBuilders();
    // Calls a builder the way a table would, but without connecting the result, so the local state
    // read afterwards is the one the screen starts with and not one changed by the store.
    auto build = [&](Screen screen, std::any context, UIKit::UIViewController* presenter = nullptr,
                     ScreenBuilders::Form form = ScreenBuilders::Form::standard) {
        return ScreenBuilders::find(screen, form)({hosted.store, std::move(context), presenter});
    };

    Models::ZaveClass zaveClass{};
    zaveClass.name = "Morning flow";
    // The two empty values after the class leave out any position to restore, so the class has to
    // begin at its start with both restore fields unset.
    auto live = std::dynamic_pointer_cast<Player::LiveVC>(build(Screen::live, LiveLogic::LiveViewContext{zaveClass, {}, {}}));
    ASSERT_NE(live, nullptr);
    const auto& local = live->localState();
    EXPECT_EQ(local.zaveClass, zaveClass);
    EXPECT_FALSE(local.sequenceIndexToRestore);
    EXPECT_FALSE(local.timeInSequenceToRestore);
    // Loading is the only flag that starts true. The flags checked next are joined with "or", so a
    // single one of them being set fails the test.
    EXPECT_TRUE(local.isVideoLoading);
    EXPECT_FALSE(local.isVideoEnded || local.hasError || local.shouldLeaveClass || local.videoIsSeeking ||
                 local.isDraggingSeekbar);
    EXPECT_FALSE(local.computedClassDuration);
    EXPECT_EQ(local.currentVideoTime, 0);
    EXPECT_EQ(local.soughtVideoTime, 0);
    EXPECT_EQ(local.maxTimeReached, 0);
    EXPECT_EQ(live->modalTransitionStyle, UIKit::UIModalTransitionStyle::crossDissolve);

    Models::Focus focus;
    focus.name = "Strength";
    CoursePickerLogic::FocusResource resource;
    resource.appDefined = focus;
    // The level 3 and the inset 12.5 are arbitrary but distinct, so swapped or dropped fields
    // would show in the checks below.
    auto card = std::dynamic_pointer_cast<CoursePicker::CardDetailVC>(
        build(Screen::cardDetail, CoursePickerLogic::CardDetailContext{resource, 3, 12.5}));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->localState().focus, focus);
    EXPECT_EQ(card->localState().level, 3);
    EXPECT_EQ(card->localState().actionButtonBottomInset, 12.5);

    // Both forms of the coach popup hold the question, hidden until shown.
    CoachPopupLogic::Context question;
    question.message = "Which one?";
    // The two forms differ in presentation and connection, not in content, so the same checks run
    // for both.
    for (auto form : {ScreenBuilders::Form::standard, ScreenBuilders::Form::onboarding}) {
        auto popup = std::dynamic_pointer_cast<CoachPopup::CoachPopupVC>(build(Screen::coachPopup, question, nullptr, form));
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(popup->localState().shouldUIBeVisible);
        ASSERT_TRUE(popup->localState().context);
        EXPECT_EQ(popup->localState().context->message, "Which one?");
    }

    // The name editor opens with the name the about-you page shows: none yet.
    auto page = std::make_shared<AboutYouVC>(hosted.store, true);
    (void)page->view();
    // The view was asked for just above so that the page has a view model by now. The editor takes
    // its starting text from the page, so the missing name is confirmed first.
    ASSERT_TRUE(page->viewModel());
    ASSERT_FALSE(page->viewModel()->name);
    // The context is empty on purpose: this builder works from the presenter, which is passed as
    // the last argument.
    auto editor = std::dynamic_pointer_cast<ChangeNameVC>(build(Screen::changeName, {}, page.get()));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->localState().currentText);
    ScreenBuilders::clear();
    RouteTables::clearHooks();
}

// A table presents the screen its builder makes and connects it: from then
// on it follows the store. The coach popup takes its onboarding form over the
// chat and its standard form over the tab bar.
TEST(ScreenBuilders, ATablePresentsTheBuiltScreenConnectedAndTheCoachPopupInItsForm) {
    HostedStore hosted;
    AppRoutes::registerScreenBuilders();
    // The same route and the same context under two handlers, so a difference in style can only
    // come from the form the table picks.
    for (auto [handler, style] : {std::pair{Screen::mainTabbar, UIKit::UIModalPresentationStyle::overCurrentContext},
                                  std::pair{Screen::onboardingChat, UIKit::UIModalPresentationStyle::overFullScreen}}) {
        auto screen = std::make_shared<Root>();
        const auto table = RouteTables::table(handler, *screen, hosted.store);
        const auto* show = table.find(NavigationRequest::show("coachPopup"));
        ASSERT_NE(show, nullptr) << routeId(handler);
        const auto& present = std::get<Sardel::NavigationInstruction::Present>(show->kind);
        // The builder stored in the instruction is called without presenting anything. That is
        // enough, because the table's builder both makes the screen and connects it.
        auto popup = std::dynamic_pointer_cast<CoachPopup::CoachPopupVC>(present.builder(CoachPopupLogic::Context{}));
        ASSERT_NE(popup, nullptr) << routeId(handler);
        EXPECT_EQ(popup->modalPresentationStyle, style) << routeId(handler);
        // The standard form comes unconnected from its own builder, so for the tab bar this proves
        // that the table did the connecting.
        EXPECT_TRUE(popup->connected()) << routeId(handler);
    }
    auto tabbar = std::make_shared<Root>();
    const auto table = RouteTables::table(Screen::mainTabbar, *tabbar, hosted.store);
    const auto& present =
        std::get<Sardel::NavigationInstruction::Present>(table.find(NavigationRequest::show("aboutYou"))->kind);
    // This route needs no context, so an empty one is passed. It shows that connecting is not
    // special to the popup.
    auto page = std::dynamic_pointer_cast<AboutYouVC>(present.builder({}));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->connected());
    ScreenBuilders::clear();
    RouteTables::clearHooks();
}

// Every builder that requires a context stops with its route's text from the
// one table, the file and the line, for a missing context and for one of
// another type.
TEST(ScreenBuildersDeathTest, AMissingOrWrongContextStopsWithTheRoutesText) {
    using ScreenBuilders::Form;
    // GoogleTest runs suites whose names end in DeathTest before the others, so this test
    // registers the builders itself and counts on nothing an earlier test left.
    HostedStore hosted;
    AppRoutes::registerScreenBuilders();
    struct Case {
        Screen screen;
        Form form;
        const char* text;
    };
    // Screens that can be built without a context, such as the about-you page or the name editor,
    // have no row here. Both forms of the coach popup are listed because each is a separate
    // registration with the same text.
    const std::vector<Case> cases{
        {Screen::remindersPopup, Form::standard, "This navigation requires a RemindersPopupLS as context"},
        {Screen::classDetails, Form::standard, "This navigation requires a class type"},
        {Screen::customizeSettings, Form::standard, "A context is required"},
        {Screen::poseDetail, Form::standard, "A context is required"},
        {Screen::coachPopup, Form::standard, "This navigation requires a context of type CoachPopup.CoachPopupContext"},
        {Screen::coachPopup, Form::onboarding, "This navigation requires a context of type CoachPopup.CoachPopupContext"},
        {Screen::reviewFlow, Form::standard, "this navigation requires a review flow context"},
        {Screen::remindersSettings, Form::standard, "this navigation requires a reminders settings local state"},
        {Screen::pickerPopup, Form::standard, "This navigation requires a context of type PickerPopupLocalState"},
        {Screen::live, Form::standard, "A LiveViewContext is required"},
        {Screen::legalUpdate, Form::standard, "Invalid context"},
        {Screen::coursePickerDetail, Form::standard,
         "This navigation requires a course of type CoursePickerCardVM.CardType"},
        {Screen::cardDetail, Form::standard, "this navigation requires a course"},
        {Screen::classSettingsConfirmation, Form::standard,
         "this navigation requires a ClassSettingsConfirmationLS context"},
        {Screen::courseSettingsConfirmation, Form::standard,
         "this navigation requires a CourseSettingsConfirmationLS context"},
        {Screen::classFeedback, Form::standard, "this navigation requires a class feedback context"},
    };
    // The loop variable has to be a reference into the vector, because the position of the case is
    // worked out from its address.
    for (const auto& c : cases) {
        auto builder = ScreenBuilders::find(c.screen, c.form);
        ASSERT_TRUE(builder) << routeId(c.screen);
        // The text becomes part of a regular expression, so a dot inside it matches any character.
        // The line number is left open as one or more digits, so moving code in the builders does
        // not break the test.
        const std::string stop = std::string("Fatal error: ") + c.text + "\\. File: App/Application/AppNavigation\\. Line: [0-9]+";
        // Missing and of another type, by turns (both are the same check).
        const std::any wrong = (&c - &cases[0]) % 2 ? std::any(3) : std::any();
        // By position, the reminders popup at 0 gets an empty context and the class details at 1
        // get an int. The call runs in a child process, so the stop ends only that child and the
        // loop goes on to the next case.
        EXPECT_DEATH(builder({hosted.store, wrong, nullptr}), stop) << routeId(c.screen);
    }
    ScreenBuilders::clear();
    RouteTables::clearHooks();
}
