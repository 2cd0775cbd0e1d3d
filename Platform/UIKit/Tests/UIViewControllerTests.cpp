/*
 * Exercises view controllers in windows: loading, presenting, dismissing and stacking, along with
 * which view a touch reaches meanwhile, and the record kept by feedback generators. The tests of
 * animated dismissal share one path: present without animation, switch the main clock to manual
 * time, dismiss, then advance the clock and look at the leaving view between steps. The switch has
 * to come before the animated call, so that its steps wait on the clock the test moves. Clock
 * mode, log sink and feedback record are reached through static calls and outlive a test, so the
 * tests that change them also put them back.
 */
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Controls/UIFeedbackGenerator.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Runtime/Log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace UIKit;

namespace {
// Counts the calls of viewDidLoad, so a view loaded a second time would show as 2 and not go
// unnoticed.
struct CountingController : UIViewController {
    int loads = 0;
    void viewDidLoad() override { ++loads; }
};
} // namespace

TEST(UIViewController, ViewLoadsOnceOnFirstUse) {
    auto controller = std::make_shared<CountingController>();
    // Has to be asked before the first call of view(), because that call is what loads the view.
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    EXPECT_TRUE(controller->isViewLoaded());
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(controller->loads, 1);
}

TEST(UIViewController, PresentationChainsAndDismissal) {
    auto root = std::make_shared<UIViewController>();
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    int completions = 0;
    // Time stands still from here on, so the animated presentation cannot finish before the test
    // moves the clock.
    Dispatch::MainClock::useManualTime();
    // An animated presentation completes once the transition has run on the clock.
    root->present(first, true, [&] { ++completions; });
    first->present(second, false, [&] { ++completions; });
    // The one completion so far belongs to second: without animation it runs before present
    // returns. The completion of first still waits for the clock, and its running transition does
    // not keep first from presenting in turn.
    EXPECT_EQ(completions, 1);
    Dispatch::MainClock::advance(UIViewController::transitionDuration);
    Dispatch::MainClock::useRealTime();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_EQ(first->presentingViewController(), root);
    EXPECT_EQ(second->presentingViewController(), first);

    // A controller that presents another dismisses that one, not itself.
    first->dismiss(false, [&] { ++completions; });
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(root->presentedViewController(), first);
    // The link is cut at both ends, on the presenter and on the presented controller, while the
    // link between root and first stays.
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->presentingViewController(), nullptr);

    // Dismissing from the bottom takes everything above it.
    first->present(second, false);
    root->dismiss(false, [&] { ++completions; });
    EXPECT_EQ(completions, 4);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentingViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->presentingViewController(), nullptr);

    // A presented controller dismisses itself through its presenter.
    root->present(first, false);
    first->dismiss(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(UIViewController, AnAnimatedDismissalMovesThePresentedViewAwayAFrameAtATime) {
    struct Case {
        UIModalTransitionStyle style;
        bool slides; // else it fades
    };
    // Both styles go through the same steps and differ in the property that carries the movement:
    // the transform for the slide, the alpha for the fade.
    for (const auto& c : {Case{UIModalTransitionStyle::coverVertical, true},
                          Case{UIModalTransitionStyle::crossDissolve, false}}) {
        auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
        auto root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        auto presented = std::make_shared<UIViewController>();
        presented->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
        presented->modalTransitionStyle = c.style;
        root->present(presented, false);
        auto view = presented->view();
        // The presentation above needed no clock. Time is taken over just before the dismissal, so
        // that its first step is already scheduled on manual time.
        Dispatch::MainClock::useManualTime();
        root->dismiss(true);
        // How far it has gone: down the window, or out of sight.
        auto gone = [&] { return c.slides ? view->transform().ty / 844 : 1 - view->alpha(); };
        std::vector<double> steps;
        double at = 0;
        // Samples strictly before the end. With a transition of 0.35 s the body runs at 0.1, 0.2
        // and 0.3 s and stops there, as 0.4 would lie past the end; at is then 0.3 and 0.05 s
        // remain.
        for (; at + 0.1 < UIViewController::transitionDuration; at += 0.1) {
            Dispatch::MainClock::advance(0.1);
            EXPECT_EQ(view->window(), window) << "still there at " << at + 0.1 << " s";
            steps.push_back(gone());
            // Progress must grow strictly from sample to sample. The first sample has no
            // predecessor and is compared with 0, so a view that has not moved after 0.1 s fails
            // too.
            EXPECT_GT(steps.back(), steps.size() > 1 ? steps[steps.size() - 2] : 0.0) << "moved on by " << at + 0.1 << " s";
            EXPECT_LT(steps.back(), 1.0) << "not yet gone at " << at + 0.1 << " s";
            // A slide goes by whole points, so what the view shows keeps its
            // offset within a pixel from one frame to the next.
            if (c.slides) {
                EXPECT_EQ(view->transform().ty, std::round(view->transform().ty)) << "at " << at + 0.1 << " s";
            }
            // The property the style does not use must stay at its resting value, so a slide does
            // not fade and a fade does not move.
            if (c.slides) EXPECT_EQ(view->alpha(), 1);
            else EXPECT_EQ(view->transform(), CGAffineTransform::identity());
        }
        // Exactly to the transition's end: gone, and no step left waiting.
        Dispatch::MainClock::advance(UIViewController::transitionDuration - at);
        // A step still pending here would go on changing a view that has already been taken out of
        // the window.
        EXPECT_EQ(Dispatch::MainClock::pendingCount(), 0u);
        Dispatch::MainClock::useRealTime();
        EXPECT_EQ(view->superview(), nullptr);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(view->transform(), CGAffineTransform::identity()) << "put back for a later presentation";
        EXPECT_EQ(view->alpha(), 1);
    }
}

// Dismissing from root removes two screens at once. Just the top one is animated; the one below
// leaves its superview straight away, since it would otherwise come into sight behind the sliding
// screen.
TEST(UIViewController, DismissingAStackTheTopScreenLeavesAndTheOnesUnderItGoUnseen) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    for (auto& presented : {first, second}) presented->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    root->present(first, false);
    first->present(second, false);
    // Both views are fetched while the controllers are still presented, and the shared pointers
    // keep them at hand for the checks after they have left the window.
    auto bottom = first->view(), top = second->view();
    Dispatch::MainClock::useManualTime();
    bool completed = false;
    root->dismiss(true, [&] { completed = true; });
    EXPECT_EQ(bottom->superview(), nullptr) << "the screen under the top one goes at once";
    // Less than half of the 0.35 s transition, so the top screen is caught on its way.
    Dispatch::MainClock::advance(0.15);
    EXPECT_EQ(top->window(), window) << "the top screen is the one seen leaving";
    EXPECT_GT(top->transform().ty, 0);
    // The lower screen was removed, not slid, so its transform was left alone.
    EXPECT_EQ(bottom->transform(), CGAffineTransform::identity());
    EXPECT_FALSE(completed);
    // Together with the 0.15 s above this goes beyond the end of the transition, where the
    // completion has run and the transform is back at identity.
    Dispatch::MainClock::advance(UIViewController::transitionDuration);
    Dispatch::MainClock::useRealTime();
    EXPECT_TRUE(completed);
    EXPECT_EQ(top->superview(), nullptr);
    EXPECT_EQ(top->transform(), CGAffineTransform::identity());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
}

// Two requests reach the same dismissal: root dismisses what it presents, and presented, which
// presents nothing itself, is dismissed through its presenter. The second request joins the
// running transition instead of starting another.
TEST(UIViewController, ADismissalAskedAgainWhileUnderWayCompletesWithIt) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    auto presented = std::make_shared<UIViewController>();
    root->present(presented, false);
    Dispatch::MainClock::useManualTime();
    std::vector<std::string> done;
    // Swallows what is logged while the two requests are made. The sink is put back right after
    // them, before the clock moves.
    Runtime::Log::setSink([](const Runtime::Log::Entry&) {});
    root->dismiss(true, [&] { done.push_back("first"); });
    presented->dismiss(true, [&] { done.push_back("again"); });
    Runtime::Log::resetSink();
    EXPECT_TRUE(done.empty());
    Dispatch::MainClock::advance(UIViewController::transitionDuration);
    Dispatch::MainClock::useRealTime();
    // Both completions wait for the end of the one transition and run in the order in which they
    // were asked for.
    EXPECT_EQ(done, (std::vector<std::string>{"first", "again"}));
}

TEST(UIViewController, ADismissalStepsOnTheDisplaysRefreshesFromTheRefreshItBeganIn) {
    // Asked 7 ms into a refresh: each step of the leaving view is due as a
    // refresh begins, and the end is the transition's length after the start
    // of the refresh it was asked in, so that its last picture is shown then
    // and not a refresh later.
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    auto presented = std::make_shared<UIViewController>();
    presented->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    root->present(presented, false);
    Dispatch::MainClock::useManualTime();
    const std::uint64_t refresh = UIScreen::refreshNanoseconds;
    const auto now = Dispatch::DispatchTime::now();
    // The start of a refresh is the time rounded down to a multiple of the refresh length. The
    // three checks below state just that: a multiple, not later than now, and less than one
    // refresh ago.
    const auto began = UIScreen::refreshStart(now);
    EXPECT_EQ(began.uptimeNanoseconds % refresh, 0u);
    EXPECT_LE(began, now);
    EXPECT_LT(now.uptimeNanoseconds - began.uptimeNanoseconds, refresh);
    // Moves to 7 ms after the start of the next refresh, wherever in a refresh the clock stood. If
    // 5 ms of the current one have passed, the step is the refresh length less 5 ms, plus 7 ms.
    Dispatch::MainClock::advance(Dispatch::DispatchTimeInterval::nanoseconds(
        static_cast<std::int64_t>(refresh - (now.uptimeNanoseconds - began.uptimeNanoseconds) + 7'000'000)));
    const auto asked = Dispatch::DispatchTime::now();
    bool done = false;
    root->dismiss(true, [&] { done = true; });
    // Counted from the start of the refresh and not from the request, so the end comes 7 ms
    // earlier than asked plus the duration.
    const auto ends = UIScreen::refreshStart(asked) + UIViewController::transitionDuration;
    int steps = 0;
    while (!done) {
        // Jumps from deadline to deadline instead of by a fixed amount, so that the time of each
        // scheduled step can be checked. The assertion that a deadline exists also ends the loop
        // if the dismissal stops scheduling steps before it is done.
        auto deadline = Dispatch::MainClock::nextDeadline();
        ASSERT_TRUE(deadline.has_value());
        ASSERT_LE(*deadline, ends);
        // The last step is due at the end itself, which is computed from the duration and is
        // therefore not held to an exact multiple of the refresh.
        if (*deadline < ends) {
            EXPECT_EQ(deadline->uptimeNanoseconds % refresh, 0u) << "step " << steps;
        }
        Dispatch::MainClock::advance(Dispatch::DispatchTime::now().distance(*deadline));
        ++steps;
    }
    EXPECT_EQ(Dispatch::DispatchTime::now(), ends);
    // 21 steps in 0.35 s make 60 a second. One more would mean that the last picture came a
    // refresh late.
    EXPECT_EQ(steps, 21) << "a step a refresh over 0.35 s, the last at the end";
    EXPECT_EQ(presented->view()->superview(), nullptr);
    EXPECT_EQ(Dispatch::MainClock::pendingCount(), 0u);
    Dispatch::MainClock::useRealTime();
}

TEST(UIViewController, ALeavingViewSlidesWithItsBottomButtonsInPlace) {
    // A banner lays its button out above the bottom of the safe area; while
    // the banner slides down, the button goes with it.
    struct Banner : UIView {
        // In a banner 844 high with a bottom inset of 34 the button gets y = 844 - 34 - 60 = 750
        // and ends at 800, 10 above the safe area's edge. A subview must exist by then, which
        // viewDidLoad below sees to.
        void layoutSubviews() override {
            subviews().front()->setFrame(
                CGRect(20, bounds().height() - safeAreaInsets().bottom - 60, bounds().width() - 40, 50));
        }
    };
    struct BannerController : UIViewController {
        std::shared_ptr<UIButton> button = std::make_shared<UIButton>();
        std::shared_ptr<UIView> loadView() override { return std::make_shared<Banner>(); }
        void viewDidLoad() override { view()->addSubview(button); }
    };
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    window->setScreenSafeAreaInsets({47, 0, 34, 0});
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    auto presented = std::make_shared<BannerController>();
    presented->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    root->present(presented, false);
    // Forces the layout now, since the button's frame is about to be noted as the one to compare
    // with.
    window->layoutIfNeeded();
    auto button = presented->button;
    const CGRect laidOut = button->frame();
    ASSERT_EQ(laidOut.maxY(), 844 - 34 - 10);

    Dispatch::MainClock::useManualTime();
    root->dismiss(true);
    Dispatch::MainClock::advance(0.2);
    // Layout runs again in the middle of the slide on purpose. If the safe area followed the
    // transform, the bottom inset would change here and the button would be laid out elsewhere in
    // the banner.
    window->layoutIfNeeded();
    const CGFloat slid = presented->view()->transform().ty;
    ASSERT_GT(slid, 100);
    // Within the banner the button has not moved; in window coordinates, which a null target
    // stands for, it has moved by exactly the slide.
    EXPECT_EQ(button->frame(), laidOut);
    EXPECT_EQ(button->convert(button->bounds(), nullptr), laidOut.offsetBy(0, slid));
    Dispatch::MainClock::advance(UIViewController::transitionDuration);
    Dispatch::MainClock::useRealTime();
}

TEST(UIViewController, ATouchOnALeavingViewReachesNeitherItsControlsNorWhatItCovers) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto under = std::make_shared<UIView>(CGRect(0, 780, 390, 64)); // a tab bar, say
    root->view()->addSubview(under);
    auto presented = std::make_shared<UIViewController>();
    presented->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    auto row = std::make_shared<UIButton>(CGRect(0, 200, 390, 60));
    auto label = std::make_shared<UIView>(CGRect(0, 300, 390, 60));
    // Starts with interaction off, so the end of the test can tell whether the former setting is
    // restored or interaction is simply switched on everywhere.
    label->setUserInteractionEnabled(false);
    presented->view()->addSubview(row);
    presented->view()->addSubview(label);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    presented->view()->addGestureRecognizer(tap);
    root->present(presented, false);
    // The middle of the view underneath, which spans 780 to 844. The presented screen covers it
    // until the dismissal is over.
    const CGPoint onUnder{195, 812};
    // Before the dismissal the row takes touches normally; without this the later checks could
    // pass for a row that cannot be hit at all.
    ASSERT_EQ(window->hitTest(CGPoint{195, 230}, nullptr), row);

    Dispatch::MainClock::useManualTime();
    root->dismiss(true);
    Dispatch::MainClock::advance(0.2);
    // The row has slid down to where the finger is: the touch stays on the leaving view.
    const CGPoint onRow = row->convert(CGPoint{row->bounds().midX(), row->bounds().midY()}, nullptr);
    // The middle of the row was laid out at y = 230, so this asks for a slide of more than 170
    // points.
    ASSERT_GT(onRow.y, 400);
    EXPECT_EQ(window->hitTest(onRow, nullptr), presented->view());
    // The touch ends at the leaving view itself. It neither goes down to the row or the tap
    // recognizer nor falls through to the screen underneath.
    EXPECT_EQ(window->hitTest(onUnder, nullptr), presented->view());
    EXPECT_FALSE(tap->isEnabled());

    Dispatch::MainClock::advance(UIViewController::transitionDuration);
    Dispatch::MainClock::useRealTime();
    EXPECT_EQ(window->hitTest(onUnder, nullptr), under);
    // Ready to be presented again as it was.
    EXPECT_TRUE(row->isUserInteractionEnabled());
    // The label was off before the dismissal and must still be off, while the row and the
    // recognizer are on again.
    EXPECT_FALSE(label->isUserInteractionEnabled());
    EXPECT_TRUE(tap->isEnabled());
}

// Covers the two ways a presentation is refused: the presenter already shows a controller, or the
// controller to show is already presented by another one. In both cases the existing links stay
// and the completion is not run.
TEST(UIViewController, PresentingTwiceChangesNothingAndWarns) {
    std::vector<std::string> warnings;
    // Collects the messages instead of printing them; the vector is captured by reference, so the
    // sink is reset before the test ends.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { warnings.push_back(entry.message); });
    auto root = std::make_shared<UIViewController>();
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    bool ran = false;
    root->present(first, false);
    root->present(second, false, [&] { ran = true; });
    auto other = std::make_shared<UIViewController>();
    other->present(first, false, [&] { ran = true; });
    Runtime::Log::resetSink();
    EXPECT_FALSE(ran);
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_EQ(first->presentingViewController(), root);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    // One warning for each of the two refused calls; the first, valid presentation adds none.
    EXPECT_EQ(warnings.size(), 2u);
}

// The stack changes as soon as a call returns, even for animated pushes and pops: no clock is
// advanced here before the checks.
TEST(UINavigationController, StackOfControllers) {
    auto a = std::make_shared<UIViewController>();
    auto b = std::make_shared<UIViewController>();
    auto c = std::make_shared<UIViewController>();
    auto navigation = UINavigationController::rootViewController(a);
    navigation->pushViewController(b, true);
    navigation->pushViewController(c, true);
    EXPECT_EQ(navigation->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{a, b, c}));
    EXPECT_EQ(navigation->topViewController(), c);
    EXPECT_EQ(c->navigationController(), navigation);
    EXPECT_EQ(c->parent(), navigation);

    // A pop hands back the controller it removed and clears that controller's link to the
    // navigation controller.
    EXPECT_EQ(navigation->popViewController(true), c);
    EXPECT_EQ(c->navigationController(), nullptr);
    // Returns what was removed, which is b alone, as c had gone before and the root a remains.
    EXPECT_EQ(navigation->popToRootViewController(false), (std::vector<std::shared_ptr<UIViewController>>{b}));
    EXPECT_EQ(navigation->popViewController(true), nullptr) << "the root stays";
    EXPECT_EQ(navigation->topViewController(), a);

    auto modal = std::make_shared<UIViewController>();
    navigation->present(modal, false);
    // The visible controller is the one presented over the stack, although the modal is not part
    // of the stack itself.
    EXPECT_EQ(navigation->visibleViewController(), modal);
    // Replaces the whole stack. Controllers popped earlier can be used again, the last in the list
    // becomes the top one, and a, which is no longer listed, loses its parent.
    navigation->setViewControllers({c, b}, false);
    EXPECT_EQ(navigation->topViewController(), b);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(UINavigationController().topViewController(), nullptr);
}

TEST(UIWindow, RootControllerViewFillsTheWindow) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    EXPECT_TRUE(window->isHidden());
    auto first = std::make_shared<UIViewController>();
    window->setRootViewController(first);
    EXPECT_EQ(first->view()->superview(), window);
    EXPECT_EQ(first->view()->frame(), CGRect(0, 0, 390, 844));
    auto second = std::make_shared<UIViewController>();
    window->setRootViewController(second);
    EXPECT_EQ(first->view()->superview(), nullptr);
    // Compares the whole list of subviews, so a leftover of the first controller's view would be
    // noticed as well as a missing new one.
    EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<UIView>>{second->view()}));

    window->makeKeyAndVisible();
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(UIWindow::keyWindow(), window);
    auto other = std::make_shared<UIWindow>();
    other->makeKeyAndVisible();
    // There is one key window at a time: making another one key takes the role from this window.
    EXPECT_FALSE(window->isKeyWindow());
}

TEST(UIFeedbackGenerator, GeneratorsRecordWhatTheyPlay) {
    // The record is shared by the generators, so it is emptied first for an exact comparison and
    // again at the end for whatever runs next.
    UIFeedbackGenerator::clearRecorded();
    UIImpactFeedbackGenerator heavy(UIImpactFeedbackGenerator::FeedbackStyle::heavy);
    heavy.impactOccurred();
    heavy.impactOccurred(0.5);
    UISelectionFeedbackGenerator().selectionChanged();
    UINotificationFeedbackGenerator notification;
    notification.prepare();
    notification.notificationOccurred(UINotificationFeedbackGenerator::FeedbackType::warning);
    using Kind = UIFeedbackGenerator::Record::Kind;
    // Calls of different generators end up in one list in the order they were made. An impact
    // without a given intensity is recorded with 1, and prepare leaves an entry of its own
    // although it plays nothing.
    EXPECT_EQ(UIFeedbackGenerator::recorded(), (std::vector<UIFeedbackGenerator::Record>{
                                                   {Kind::impact, "heavy", 1},
                                                   {Kind::impact, "heavy", 0.5},
                                                   {Kind::selection, "", 1},
                                                   {Kind::prepare, "", 1},
                                                   {Kind::notification, "warning", 1},
                                               }));
    UIFeedbackGenerator::clearRecorded();
    EXPECT_TRUE(UIFeedbackGenerator::recorded().empty());
}
