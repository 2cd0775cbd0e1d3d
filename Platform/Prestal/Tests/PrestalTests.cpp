/*
 * Runs the transitions inside an emulated app whose clock the tests move by hand, so each delayed
 * callback can be checked just before and just after it is due. Recorders set as delegates log
 * their callbacks as strings, and some completions append to the same log, which lets one
 * comparison cover the whole order. The remaining tests need no running app: one works on a bare
 * view, the other on the absence of a key window.
 */
#include "Platform/Prestal/Prestal.hpp"

#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace UIKit;

// Writes down every call, in order, and the views of the transition it was
// asked a handler for. A controller owns its delegate, so the recorder keeps
// no controller (the transition's `from` and `to`): the two would keep each
// other alive.
struct Recorder : Prestal::TransitionDelegate {
    std::vector<std::string> calls;
    // Unset until a handler is asked for, which tells a recorder that was passed over from one
    // that saw no views.
    std::optional<std::vector<Prestal::ViewTransition>> seenViews;
    // Left empty, the recorder declines, and the next delegate or the default timings decide.
    std::optional<Prestal::HandlerWithTimings> answer;
    std::optional<Prestal::HandlerWithTimings> handler(const Prestal::TransitionInfo& info) override {
        calls.push_back("handler " + std::string(Prestal::toString(info.kind)));
        seenViews = info.views;
        return answer;
    }
    void transitionWillStart(const Prestal::TransitionInfo&) override { calls.push_back("willStart"); }
    void prepare(const std::shared_ptr<UIViewController>&, const std::shared_ptr<UIViewController>&,
                 Prestal::TransitionKind kind) override {
        calls.push_back("prepare " + std::string(Prestal::toString(kind)));
    }
    void complete(const Prestal::TransitionInfo&) override { calls.push_back("complete"); }
    void transitionDidEnd(const Prestal::TransitionInfo&) override { calls.push_back("didEnd"); }
};

// The parent keeps the view alive, so callers may ignore the returned pointer.
std::shared_ptr<UIView> tagged(UIView& parent, const char* id, std::vector<Prestal::Modifier> modifiers = {},
                               Prestal::AnimationParameters parameters = {}) {
    auto view = std::make_shared<UIView>();
    Prestal::setId(*view, id);
    Prestal::setModifiers(*view, std::move(modifiers));
    Prestal::setAnimationParameters(*view, parameters);
    parent.addSubview(view);
    return view;
}

struct App : UIApplicationDelegate {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
    // Made with the app, not at launch, so that it can serve as the navigation controller's root.
    std::shared_ptr<UIViewController> list = std::make_shared<UIViewController>();
    bool didFinishLaunching(UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIWindow>(UIScreen::main().bounds());
        navigation = UINavigationController::rootViewController(list);
        window->setRootViewController(navigation);
        // Makes this the key window, which is where a root replacement looks for the root to
        // change.
        window->makeKeyAndVisible();
        return true;
    }
};

struct PrestalTransitions : ::testing::Test {
    Runner runner;
    std::shared_ptr<App> app = std::make_shared<App>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // A fatal failure here keeps the test body from running against an app that did not launch.
    void SetUp() override { ASSERT_TRUE(runner.launch(app)); }
};

TEST_F(PrestalTransitions, PushPairsIdsAndRunsTheCallbacksOnTheClock) {
    auto detail = std::make_shared<UIViewController>();
    // Only the destination is enabled; one side is enough for the transition to run.
    Prestal::setEnabled(*detail, true);
    Prestal::setDelegate(*detail, recorder);
    // The end is due after 0.1 + 0.3 = 0.4 seconds. These timings differ from the default, so the
    // clock checks below show that the answer was used.
    recorder->answer = Prestal::HandlerWithTimings{Prestal::Handler::from({10, 20, 100, 80}, 0.5), 0.1, 0.3};
    // The card's id is on both sides and must match; the other two ids are each on one side only
    // and must not.
    tagged(*app->list->view(), "prestal.card", {Prestal::Scale{0.9, 0.9}});
    tagged(*app->list->view(), "prestal.list_only", {Prestal::Fade{}});
    tagged(*detail->view(), "prestal.card");
    tagged(*detail->view(), "prestal.read_more_button",
           {Prestal::Fade{}, Prestal::Position{Prestal::Position::Axis::y, 6}, Prestal::Translate{0, 40}},
           {0.25, 0.05});

    bool completed = false;
    Prestal::push(app->navigation, detail, true, [&] {
        completed = true;
        recorder->calls.push_back("completion");
    });
    // The start callbacks have run within the push itself, while the ending ones still wait for
    // the clock.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"handler forward", "willStart", "prepare forward"}));
    EXPECT_EQ(app->navigation->topViewController(), detail) << "the controllers change at once";

    ASSERT_TRUE(recorder->seenViews);
    struct Expected {
        const char* id;
        Prestal::ViewTransition::Side side;
        bool matched;
        std::vector<std::string> modifiers;
        Prestal::AnimationParameters parameters;
    };
    using Side = Prestal::ViewTransition::Side;
    // Source views come first, then destination views, each in subview order. The card appears
    // twice, and each entry keeps its own side's modifiers: a scale at the source, none at the
    // destination.
    const std::vector<Expected> expected{
        {"prestal.card", Side::from, true, {"scale(0.9, 0.9)"}, {}},
        {"prestal.list_only", Side::from, false, {"fade"}, {}},
        {"prestal.card", Side::to, true, {}, {}},
        {"prestal.read_more_button", Side::to, false, {"fade", "position(y, 6)", "translate(0, 40)"}, {0.25, 0.05}},
    };
    // Stops the test on a different count, since the loop indexes both lists together.
    ASSERT_EQ(recorder->seenViews->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& view = (*recorder->seenViews)[i];
        EXPECT_EQ(view.id, expected[i].id) << i;
        EXPECT_EQ(view.side, expected[i].side) << i;
        EXPECT_EQ(view.matched, expected[i].matched) << i;
        std::vector<std::string> described;
        // Modifiers are compared as text, which checks their order and numbers and the wording of
        // describe as well.
        for (const auto& modifier : view.modifiers) described.push_back(Prestal::describe(modifier));
        EXPECT_EQ(described, expected[i].modifiers) << i;
        EXPECT_EQ(view.animationParameters, expected[i].parameters) << i;
    }

    // 0.39 is short of the 0.4 due; the further 0.01 reaches it.
    runner.advance(0.39);
    EXPECT_FALSE(completed) << "the delay and duration have not passed";
    runner.advance(0.01);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"handler forward", "willStart", "prepare forward", "complete",
                                                         "didEnd", "completion"}));
}

TEST_F(PrestalTransitions, DisabledControllersPushWithoutTheDelegate) {
    auto detail = std::make_shared<UIViewController>();
    // The delegate is set but the controller is not enabled, so an empty log shows that the flag
    // decides, not a missing delegate.
    Prestal::setDelegate(*detail, recorder);
    bool completed = false;
    Prestal::push(app->navigation, detail, true, [&] { completed = true; });
    // The plain push holds its completion back for this long when animated.
    runner.advance(UIViewController::transitionDuration);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_FALSE(Prestal::isEnabled(*detail));
}

TEST_F(PrestalTransitions, RootReplacementWithTheDefaultTimings) {
    auto welcome = std::make_shared<UIViewController>();
    // Neither root is enabled, yet the delegate must be told, because a root replacement does not
    // ask for the flag.
    Prestal::setDelegate(*welcome, recorder);
    // The old root has no tagged view, so this is the only entry recorded, and it has no partner.
    tagged(*welcome->view(), "prestal.logo", {Prestal::Fade{}});
    bool completed = false;
    Prestal::replaceRoot(welcome, [&] {
        completed = true;
        recorder->calls.push_back("completion");
    });
    EXPECT_EQ(app->window->rootViewController(), welcome);
    // The recorder gives no answer, so the default of 0 + 0.3 seconds applies: not over at 0.29,
    // over after another 0.01.
    runner.advance(0.29);
    EXPECT_FALSE(completed);
    runner.advance(0.01);
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"handler other", "willStart", "prepare other", "complete", "didEnd", "completion"}));
    ASSERT_EQ(recorder->seenViews->size(), 1u);
    EXPECT_EQ((*recorder->seenViews)[0].id, "prestal.logo");
    EXPECT_FALSE((*recorder->seenViews)[0].matched);
}

// A modal presentation and its dismissal: the delegates of both sides hear
// of it (a navigation controller's side includes its top controller), the
// destination's first, with its kind; the controllers change at once and the
// completion runs after the timings.
TEST_F(PrestalTransitions, PresentAndDismissTellBothSides) {
    auto listSide = std::make_shared<Recorder>();
    // Set on the list, not on the navigation controller that presents, so it is reached only as
    // the top controller of that side.
    Prestal::setDelegate(*app->list, listSide);
    auto detail = std::make_shared<UIViewController>();
    detail->modalPresentationStyle = UIModalPresentationStyle::overCurrentContext;
    Prestal::setEnabled(*detail, true);
    Prestal::setDelegate(*detail, recorder);
    // The two answers differ widely, 0.3 against 5 seconds, so the moment of the completion shows
    // whose was taken.
    recorder->answer = Prestal::HandlerWithTimings{Prestal::Handler::fade(), 0, 0.3};
    listSide->answer = Prestal::HandlerWithTimings{Prestal::Handler::fade(), 0, 5};

    bool presented = false;
    Prestal::present(app->navigation, detail, true, [&] { presented = true; });
    EXPECT_EQ(app->navigation->presentedViewController(), detail) << "presented at once";
    const std::vector<std::string> started{"handler forward", "willStart", "prepare forward"};
    EXPECT_EQ(recorder->calls, started);
    // No handler entry: the asking stopped at the destination's answer, though the start callbacks
    // still reach this side.
    EXPECT_EQ(listSide->calls, (std::vector<std::string>{"willStart", "prepare forward"}))
        << "the destination's delegate picked the handler";
    runner.advance(0.29);
    EXPECT_FALSE(presented);
    // 0.29 + 0.02 = 0.31 is past the 0.3 of the destination's answer and far short of the 5 of the
    // other.
    runner.advance(0.02);
    EXPECT_TRUE(presented);
    EXPECT_EQ(listSide->calls, (std::vector<std::string>{"willStart", "prepare forward", "complete", "didEnd"}));

    // Back: the list's side is now the destination, and its delegate's timings rule.
    recorder->calls.clear();
    // Both logs start empty again, so the comparisons below cover the dismissal alone.
    listSide->calls.clear();
    bool dismissed = false;
    Prestal::dismiss(detail, true, [&] { dismissed = true; });
    EXPECT_EQ(listSide->calls, (std::vector<std::string>{"handler backward", "willStart", "prepare backward"}));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willStart", "prepare backward"}));
    EXPECT_EQ(app->navigation->presentedViewController(), nullptr) << "dismissed at once";
    // 4.9 is short of the list side's 5 seconds and 4.9 + 0.2 is past it. Had the other answer
    // won, the dismissal would have ended long before.
    runner.advance(4.9);
    EXPECT_FALSE(dismissed);
    runner.advance(0.2);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willStart", "prepare backward", "complete", "didEnd"}));

    // Neither side enabled: a plain presentation that tells no delegate.
    auto plain = std::make_shared<UIViewController>();
    // The recorder is attached to show that it stays silent for want of an enabled controller, not
    // for want of a delegate.
    Prestal::setDelegate(*plain, recorder);
    Prestal::setEnabled(*detail, false);
    recorder->calls.clear();
    listSide->calls.clear();
    presented = false;
    Prestal::present(app->navigation, plain, true, [&] { presented = true; });
    runner.advance(UIViewController::transitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(app->navigation->presentedViewController(), plain);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(listSide->calls.empty());
}

TEST(PrestalViews, SettingsAreSetAndCleared) {
    UIView view;
    // Reading a view with no settings gives defaults and must not fail.
    EXPECT_EQ(Prestal::id(view), "");
    Prestal::setId(view, "prestal.read_more_button");
    Prestal::setModifiers(view, {Prestal::Translate{1, 2}});
    // Only the duration is given; the delay stays unset, which differs from a delay of zero.
    Prestal::setAnimationParameters(view, {0.2, std::nullopt});
    EXPECT_EQ(Prestal::id(view), "prestal.read_more_button");
    EXPECT_EQ(Prestal::modifiers(view).size(), 1u);
    EXPECT_EQ(Prestal::animationParameters(view).duration, 0.2);
    // One call must reset all three settings, each of which is read back below.
    Prestal::clear(view);
    EXPECT_EQ(Prestal::id(view), "");
    EXPECT_TRUE(Prestal::modifiers(view).empty());
    EXPECT_EQ(Prestal::animationParameters(view), Prestal::AnimationParameters{});
}

TEST(PrestalRoot, WithoutAKeyWindowNothingHappens) {
    // This test launches no app, so no window should be key; the assertion stops it if one is,
    // since the root would then be replaced.
    ASSERT_EQ(UIWindow::keyWindow(), nullptr);
    bool completed = false;
    Prestal::replaceRoot(std::make_shared<UIViewController>(), [&] { completed = true; });
    EXPECT_FALSE(completed);
}

} // namespace
