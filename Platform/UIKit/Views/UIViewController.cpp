/*
 * Carries view controllers through loading, containment, appearance and modal presentation, and
 * keeps a navigation stack with its bar. Presenting and dismissing open appearance transitions
 * with a begin call and close them from a callback, run at once or when the transition's time is
 * up. Both calls go on to the children counted as visible, and a state field drops repeats. A
 * dismissal may also animate the departing view in timed steps that share their end time with that
 * callback. Navigation changes swap the top child's view, then ask for a layout, which places the
 * content and refreshes the bar.
 */
#include "Platform/UIKit/Views/UIViewController.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/Views/UIBarButtonItem.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UITabBarController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace UIKit {

namespace {
// The weak pointer is still empty in a constructor and already expired in a destructor, so code
// that reaches this helper must not run from either. The const_cast lets const methods get an
// owning pointer to themselves.
std::shared_ptr<UIViewController> self(const UIViewController* controller) {
    auto shared = const_cast<UIViewController*>(controller)->weak_from_this().lock();
    Runtime::precondition(shared != nullptr, "View controllers are made with std::make_shared");
    return std::static_pointer_cast<UIViewController>(shared);
}

void warn(std::string_view message) { Runtime::Log::write(Runtime::Log::Level::error, "UIKit", "presentation", message); }

// The controller at the top of `controller`'s parents: the one a modal
// presentation covers.
std::shared_ptr<UIViewController> context(std::shared_ptr<UIViewController> controller) {
    while (auto parent = controller->parent()) controller = parent;
    return controller;
}

// With these two styles the covered controllers get disappearance callbacks on presentation and
// appearance callbacks on dismissal. With the others they count as still showing and get neither.
bool coversPresenter(UIModalPresentationStyle style) {
    return style == UIModalPresentationStyle::fullScreen || style == UIModalPresentationStyle::currentContext;
}

// A transition begins with the refresh it is asked in, as a display link
// times the frame being made: its last step then falls on a refresh's start,
// and the screen shows the transition's end in that refresh rather than one
// refresh later.
Dispatch::DispatchTime transitionBegins() { return UIScreen::refreshStart(Dispatch::DispatchTime::now()); }

// Runs `work` at the end of a transition that began at `began` on the main
// clock, or at once.
void afterTransition(bool animated, Dispatch::DispatchTime began, std::function<void()> work) {
    // When animations are off, the work runs before this returns, so a whole presentation or
    // dismissal can finish inside the caller's own call. The deadline counts from `began`, not
    // from now, so time spent setting up does not lengthen the transition.
    if (animated && UIView::areAnimationsEnabled()) {
        Dispatch::DispatchQueue::main().asyncAfter(began + UIViewController::transitionDuration, std::move(work));
    } else {
        work();
    }
}
// A presented view leaving over the transition, a frame at a time on the
// main clock: sliding down out of the window (cover vertical) or fading out
// (the other styles). Its transform and alpha come back once it is gone.
// While it leaves, a touch on it ends at the view itself: its controls, which
// move under the finger, and its own recognisers take none, and neither do
// the views it still covers.
class Leaving : public std::enable_shared_from_this<Leaving> {
public:
    // Saves what the steps will change, then queues the first step. The object must be owned by a
    // shared_ptr before next() runs, since that calls shared_from_this().
    static std::shared_ptr<Leaving> start(const std::shared_ptr<UIView>& view, UIModalTransitionStyle style,
                                          Dispatch::DispatchTime began) {
        auto leaving = std::make_shared<Leaving>();
        leaving->view_ = view;
        leaving->transform_ = view->transform();
        leaving->alpha_ = view->alpha();
        leaving->slides_ = style == UIModalTransitionStyle::coverVertical;
        // The way from the view's top edge to the window's bottom: a sheet whose top is at 54 in a
        // window 800 high travels 746 points. Without a window the distance stays 0.
        if (auto window = view->window()) leaving->distance_ = window->bounds().height() - view->frame().minY();
        // The subviews are disabled rather than the view itself, so the view goes on catching
        // touches instead of letting them through to what lies behind. Each old flag is kept, so a
        // subview that was already disabled stays so after end().
        for (auto& subview : view->subviews()) {
            leaving->interactive_.emplace_back(subview, subview->isUserInteractionEnabled());
            subview->setUserInteractionEnabled(false);
        }
        for (auto& recognizer : view->gestureRecognizers()) {
            leaving->recognizers_.emplace_back(recognizer, recognizer->isEnabled());
            recognizer->setEnabled(false);
        }
        leaving->began_ = began;
        leaving->ends_ = leaving->began_ + UIViewController::transitionDuration;
        leaving->next();
        return leaving;
    }
    // Puts the view back as it was and stops the steps.
    void end() {
        // Makes a second call harmless; a step still queued sees the same flag and returns without
        // touching the restored transform and alpha.
        if (ended_) return;
        ended_ = true;
        if (auto view = view_.lock()) {
            view->setTransform(transform_);
            view->setAlpha(alpha_);
        }
        for (auto& [subview, enabled] : interactive_)
            if (auto kept = subview.lock()) kept->setUserInteractionEnabled(enabled);
        for (auto& [recognizer, enabled] : recognizers_)
            if (auto kept = recognizer.lock()) kept->setEnabled(enabled);
    }

private:
    // The next step comes as the next refresh begins, or at the transition's
    // end if that is sooner; the step at the end is the last, so nothing stays
    // waiting on the main clock once the transition is over.
    void next() {
        // If the next refresh is 16 ms away but the transition ends in 5 ms, the step is queued
        // for the end. The queued block holds a strong reference, which keeps this object alive
        // from one step to the next.
        const auto nextRefresh = UIScreen::refreshStart(Dispatch::DispatchTime::now()) +
                                 Dispatch::DispatchTimeInterval::nanoseconds(UIScreen::refreshNanoseconds);
        Dispatch::DispatchQueue::main().asyncAfter(std::min(nextRefresh, ends_),
                                                   [self = shared_from_this()] { self->step(); });
    }
    void step() {
        auto view = view_.lock();
        // A view that is gone or an ended transition breaks the chain here, as no further step is
        // queued.
        if (ended_ || !view) return;
        const auto now = Dispatch::DispatchTime::now();
        // From the end time on, t is exactly 1 with no division, so rounding can't leave the last
        // step short of its goal. The clamp covers a clock reading before `began_`, which would
        // give a negative fraction.
        const double t = now >= ends_ ? 1.0
                                      : std::clamp(seconds(began_.distance(now)) / UIViewController::transitionDuration,
                                                   0.0, 1.0);
        // Eases in and out, with no speed at either end: t = 0.25 gives 0.15625, 0.5 gives 0.5 and
        // 1 gives 1. Over a distance of 746 the first of these is 116.6 points, rounded up to 117.
        const double eased = t * t * (3 - 2 * t);
        // Whole points: what the view shows then sits at the same offset within
        // a pixel at every step, so the renderer places pixels it drew before
        // (scaled images, shadows) instead of drawing them again each frame;
        // rounded up, so the last step takes it wholly out of the window.
        if (slides_)
            view->setTransform(
                transform_.concatenating(CGAffineTransform::translation(0, std::ceil(distance_ * eased))));
        else view->setAlpha(alpha_ * (1 - eased));
        if (now < ends_) next();
    }
    static double seconds(Dispatch::DispatchTimeInterval interval) {
        // An interval that has no nanosecond count is read as zero, which puts the step at the
        // start of the transition.
        return static_cast<double>(interval.totalNanoseconds().value_or(0)) / 1e9;
    }

    // Held weakly, as are the subviews and recognisers below, so that queued steps don't prolong
    // their lives.
    std::weak_ptr<UIView> view_;
    CGAffineTransform transform_;
    CGFloat alpha_ = 1;
    CGFloat distance_ = 0;
    bool slides_ = true;
    // Each subview with the interaction flag it had before the transition, for end() to give back.
    std::vector<std::pair<std::weak_ptr<UIView>, bool>> interactive_;
    std::vector<std::pair<std::weak_ptr<UIGestureRecognizer>, bool>> recognizers_;
    bool ended_ = false;
    Dispatch::DispatchTime began_;
    Dispatch::DispatchTime ends_;
};
} // namespace

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

// Loads the view on first use. `view_` and its link to the controller are set before
// viewDidLoad(), so calling view() from there returns the same view. An override of loadView()
// must not call view(), as `view_` is still null then and loading would start again.
std::shared_ptr<UIView> UIViewController::view() {
    if (!view_) {
        view_ = loadView();
        Runtime::precondition(view_ != nullptr, "loadView() must make a view");
        view_->controller_ = self(this);
        viewDidLoad();
    }
    return view_;
}

std::shared_ptr<UIView> UIViewController::loadView() {
    return std::make_shared<UIView>(UIScreen::main().bounds());
}

// The navigation item's title is overwritten too, so a different bar title has to be set after
// this call.
void UIViewController::setTitle(std::string title) {
    title_ = std::move(title);
    navigationItem_.title = title_;
}

// Reads `view_` directly, so that asking does not load the view.
bool UIViewController::inWindow() const { return view_ && view_->window() != nullptr; }

// A child counts when its loaded view lies somewhere under this one's view. The result is a
// separate list of owning pointers, so appearance callbacks may add or remove children while a
// caller loops over it.
std::vector<std::shared_ptr<UIViewController>> UIViewController::visibleChildren() const {
    std::vector<std::shared_ptr<UIViewController>> shown;
    if (!view_) return shown;
    for (auto& child : children_)
        if (child->view_ && child->view_->isDescendant(*view_)) shown.push_back(child);
    return shown;
}

// Repeating a call in the same direction does nothing, so viewWillAppear() runs once for two
// begins. Turning round midway is allowed: a begin(false) while appearing switches to
// disappearing, and the end call then reports viewDidDisappear() with no viewDidAppear() before
// it. The controller hears before its children.
void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearance_ == Appearance::appearing || appearance_ == Appearance::appeared) return;
        appearance_ = Appearance::appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::disappeared || appearance_ == Appearance::disappearing) return;
        appearance_ = Appearance::disappearing;
        // Kept so that the matching end call reports the same `animated` value as this begin.
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : visibleChildren()) child->beginAppearanceTransition(appearing, animated);
}

// Closes whichever transition is open. With none open it returns before reaching the children, so
// callers may end without checking whether a begin took place.
void UIViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::appearing) {
        appearance_ = Appearance::appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::disappearing) {
        appearance_ = Appearance::disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    for (auto& child : visibleChildren()) child->endAppearanceTransition();
}

// The view goes into the window itself, beside the presenter's topmost parent and not inside the
// presenter's view. Asking for controller->view() loads it if needed, so viewDidLoad() comes
// before any appearance callback. Without a window nothing is loaded or added.
void UIViewController::installPresentedView(const std::shared_ptr<UIViewController>& controller) {
    auto root = context(self(this));
    auto window = root->view_ ? root->view_->window() : nullptr;
    if (!window) return;
    auto view = controller->view();
    view->setFrame(frameForPresented(*controller, *window));
    window->addSubview(view);
}

// Gives a frame in the window's coordinates; styles without a case of their own fill the window.
CGRect UIViewController::frameForPresented(const UIViewController& controller, UIWindow& window) const {
    CGRect frame = window.bounds();
    switch (controller.modalPresentationStyle) {
    case UIModalPresentationStyle::automatic:
    case UIModalPresentationStyle::pageSheet:
    case UIModalPresentationStyle::formSheet:
    case UIModalPresentationStyle::popover: {
        // A sheet: below the status bar, with the presenter showing above it.
        CGFloat top = window.safeAreaInsets().top + 10;
        // With a top inset of 44 in a window 800 high, the sheet starts at 54 and is 746 high, so
        // it reaches the bottom edge.
        frame = CGRect(0, top, frame.width(), frame.height() - top);
        break;
    }
    case UIModalPresentationStyle::currentContext:
    case UIModalPresentationStyle::overCurrentContext:
        // Starts at the presenter and climbs to the nearest controller that defines a context and
        // has a loaded view. If none does, the frame stays the whole window.
        for (auto c = self(this); c; c = c->parent())
            if (c->definesPresentationContext && c->view_) {
                frame = c->view_->convert(c->view_->bounds(), &window);
                break;
            }
        break;
    default: break;
    }
    return frame;
}

// Works out the frames again down the whole tree: children on screen first, then the controller
// presented from here, then whatever that one presents.
void UIViewController::refitPresentedViews() {
    for (auto& child : children_)
        if (child->view_ && child->view_->window()) child->refitPresentedViews();
    auto presented = presented_;
    if (!presented) return;
    auto root = context(self(this));
    auto window = root->view_ ? root->view_->window() : nullptr;
    // The frame is in window coordinates, so it is set only on a view that sits directly in this
    // window.
    if (window && presented->view_ && presented->view_->superview() == window)
        presented->view_->setFrame(frameForPresented(*presented, *window));
    presented->refitPresentedViews();
}

// A presenter holds one presented controller at a time, and a controller has one presenter. A
// request that breaks either rule is logged and dropped, and its `completion` does not run.
void UIViewController::present(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion) {
    Runtime::precondition(controller != nullptr, "Can't present a missing view controller");
    Runtime::precondition(controller.get() != this, "Can't present a view controller over itself");
    if (presented_) {
        warn("Attempt to present a view controller on a view controller which is already presenting");
        return;
    }
    if (controller->presenting_.lock()) {
        warn("Attempt to present a view controller that is already presented");
        return;
    }
    auto me = self(this);
    // Both links are set before any callback runs, so viewDidLoad() and viewWillAppear() already
    // see the presentation, and a second present() made from them is refused.
    presented_ = controller;
    controller->presenting_ = me;
    // When the presenter is not in a window, only the links are made. No view is installed and no
    // appearance callback runs, but the completion is still called.
    bool visible = context(me)->inWindow();
    bool covers = coversPresenter(controller->modalPresentationStyle);
    if (visible) {
        installPresentedView(controller);
        controller->beingPresented_ = true;
        controller->beginAppearanceTransition(true, animated);
        // The presented view covers the whole tree of parents, so the topmost parent is told and
        // passes it on to its visible children.
        if (covers) context(me)->beginAppearanceTransition(false, animated);
    }
    // `covers` and `visible` are captured as they were at the start, so the end calls match the
    // begin calls even if the style or the window changes meanwhile. The captured pointers keep
    // both controllers alive until then.
    auto finish = [me, controller, animated, completion = std::move(completion), covers, visible] {
        if (visible) me->finishPresentation(controller, animated, completion, covers);
        else if (completion) completion();
    };
    afterTransition(animated, transitionBegins(), std::move(finish));
}

// Ends the transitions in the order they were begun. The completion comes last, so it finds both
// controllers settled and can start another presentation from the new one.
void UIViewController::finishPresentation(const std::shared_ptr<UIViewController>& controller, bool,
                                          const std::function<void()>& completion, bool covers) {
    controller->beingPresented_ = false;
    controller->endAppearanceTransition();
    if (covers) context(self(this))->endAppearanceTransition();
    if (completion) completion();
}

// Removes what this controller presents, or failing that asks its presenter to remove this one, or
// else just runs the completion. If A presents B and B presents C, then dismiss() on A removes
// both, while on B or on C it removes only C.
void UIViewController::dismiss(bool animated, std::function<void()> completion) {
    if (presented_) {
        auto top = presented_;
        if (top->beingDismissed_) {
            // The dismissal under way ends it; the caller hears of that end.
            warn("Attempt to dismiss a view controller that is already being dismissed");
            if (completion) top->dismissalWaiters_.push_back(std::move(completion));
            return;
        }
        const bool animates = animated && UIView::areAnimationsEnabled();
        // Everything above goes with it. The screen on top is the one seen
        // leaving; those between it and this one go at once, unseen under it.
        std::shared_ptr<UIView> seenLeaving;
        UIModalTransitionStyle seenStyle = top->modalTransitionStyle;
        if (top->presented_) {
            auto topmost = top->presented_;
            while (topmost->presented_) topmost = topmost->presented_;
            std::shared_ptr<UIView> container;
            if (animates && topmost->view_ && topmost->view_->window()) {
                seenLeaving = topmost->view_;
                seenStyle = topmost->modalTransitionStyle;
                // Noted before the nested dismissal below takes the view out of its superview.
                container = seenLeaving->superview();
            }
            // Being unanimated, this runs to its end before returning, unless a dismissal of that
            // controller is already under way. The controllers above `top` have then had their
            // disappearance callbacks and lost their links.
            top->dismiss(false);
            if (seenLeaving && container) {
                // The topmost view is put back only to be seen leaving; its controller's own
                // dismissal is not opened again. Taking out top's view lets the covered screen
                // show behind it.
                container->addSubview(seenLeaving);
                if (top->view_ && top->view_->window()) top->view_->removeFromSuperview();
            } else {
                seenLeaving = nullptr;
            }
        } else if (animates && top->view_ && top->view_->window()) {
            seenLeaving = top->view_;
        }
        auto me = self(this);
        bool covered = coversPresenter(top->modalPresentationStyle);
        // Set before the callbacks, so a dismiss() called from viewWillDisappear() only adds its
        // completion to the waiters instead of starting a second dismissal.
        top->beingDismissed_ = true;
        top->beginAppearanceTransition(false, animated);
        if (covered && context(me)->inWindow()) context(me)->beginAppearanceTransition(true, animated);
        // One start time serves both the steps and the final callback, so they end together. If
        // the callback runs before the last step, end() turns that step into a no-op.
        const auto began = transitionBegins();
        std::shared_ptr<Leaving> leaving;
        if (seenLeaving) leaving = Leaving::start(seenLeaving, seenStyle, began);
        // True when the leaving view belongs to a controller above `top`, such as C's view when A
        // dismisses B. finishDismissal() removes only top's view, so the callback has to remove
        // this one itself.
        const bool borrowed = seenLeaving && seenLeaving != top->view_;
        afterTransition(animated, began,
                        [me, top, animated, completion = std::move(completion), covered, leaving, borrowed, seenLeaving] {
                            // Restores the transform, alpha and touch flags before the view is
                            // removed, so a controller presented again does not come back
                            // transparent or shifted.
                            if (leaving) leaving->end();
                            if (borrowed) seenLeaving->removeFromSuperview();
                            me->finishDismissal(top, animated, completion, covered);
                        });
        return;
    }
    if (auto presenting = presenting_.lock()) {
        presenting->dismiss(animated, std::move(completion));
        return;
    }
    if (completion) completion();
}

// The view and both links go before the callbacks run, so viewDidDisappear() or the completion may
// present again at once. Ending the covered side does nothing if no transition was begun for it.
void UIViewController::finishDismissal(const std::shared_ptr<UIViewController>& top, bool,
                                       const std::function<void()>& completion, bool covered) {
    if (top->view_ && top->view_->superview() && top->view_->window()) top->view_->removeFromSuperview();
    top->presenting_.reset();
    if (presented_ == top) presented_.reset();
    top->beingDismissed_ = false;
    top->endAppearanceTransition();
    if (covered) context(self(this))->endAppearanceTransition();
    if (completion) completion();
    // The list is emptied before its blocks run, so a block that adds a waiter does not change the
    // list being walked.
    for (auto& waiting : std::exchange(top->dismissalWaiters_, {})) waiting();
}

// Adding a child again to the same parent changes nothing. The child leaves its old parent first,
// then hears willMove(). didMove() is left to the caller, as pushViewController() shows.
void UIViewController::addChild(const std::shared_ptr<UIViewController>& child) {
    Runtime::precondition(child != nullptr && child.get() != this, "Can't add a view controller as its own child");
    if (child->parent().get() == this) return;
    child->removeFromParent();
    child->willMove(this);
    children_.push_back(child);
    child->parent_ = self(this);
}

void UIViewController::removeFromParent() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last reference, so this one keeps the object alive through
    // the lines after the erase. willMove(nullptr) is the caller's job; didMove(nullptr) is sent
    // from here.
    auto keep = self(this);
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
    didMove(nullptr);
}

// Skips this controller itself, so a navigation controller gets an enclosing one or null.
std::shared_ptr<UINavigationController> UIViewController::navigationController() {
    for (auto current = self(this); current; current = current->parent()) {
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(current)) {
            if (navigation.get() != this) return navigation;
        }
    }
    return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() {
    for (auto current = parent(); current; current = current->parent())
        if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(current)) return tabs;
    return nullptr;
}

// Made on first request, with the title set by then.
std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
    if (!tabBarItem_) {
        tabBarItem_ = std::make_shared<UITabBarItem>();
        if (!title_.empty()) tabBarItem_->title = title_;
    }
    return tabBarItem_;
}

void UIViewController::setAdditionalSafeAreaInsets(UIEdgeInsets insets) {
    additionalSafeAreaInsets_ = insets;
    if (view_) view_->setNeedsLayout();
}

// The nearest override wins, starting with this controller and climbing through the parents. With
// no override the device decides: regular on a pad, compact elsewhere.
UIUserInterfaceSizeClass UIViewController::horizontalSizeClass() const {
    for (const UIViewController* c = this; c != nullptr;) {
        if (c->horizontalSizeClassOverride) return *c->horizontalSizeClassOverride;
        auto parent = c->parent_.lock();
        if (!parent) break;
        c = parent.get();
    }
    return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad ? UIUserInterfaceSizeClass::regular
                                                                                 : UIUserInterfaceSizeClass::compact;
}

// Events go from the view's superview to the parent and then to the presenter. A presented view
// sits in the window, so its chain continues there and not at the presenter while it is installed.
std::shared_ptr<UIResponder> UIViewController::next() const {
    if (view_)
        if (auto superview = view_->superview()) return superview;
    if (auto parent = parent_.lock()) return parent;
    return presenting_.lock();
}

// Navigation

namespace {
// A tappable text in a bar: a bar-button item, or the back button.
class BarButtonView : public UIView {
public:
    BarButtonView(std::string text, std::function<void()> action) : text_(std::move(text)), action_(std::move(action)) {}
    std::string displayedText() const override { return text_; }
    // How wide its text is drawn (centred in the button).
    CGFloat textWidth() const {
        UILabel label;
        label.setText(text_);
        // The width offered is so large that the text is measured uncut on one line. The layout
        // uses this to find where the letters end inside the fixed-width button.
        return label.sizeThatFits({1e6, bounds().height()}).width;
    }
    void touchesEnded(const UITouches& touches, const UIEvent*) override {
        // Acts on lifting the finger, and only if the first touch is still inside, so sliding off
        // the button cancels the tap.
        if (!touches.empty() && pointInside(touches.front()->location(this), nullptr) && action_) action_();
    }
    void touchesBegan(const UITouches&, const UIEvent*) override {}

private:
    std::string text_;
    std::function<void()> action_;
};

// The bar's title: one line, cut with an ellipsis when it does not fit.
class BarTitleView : public UILabel {
public:
    BarTitleView() {
        setTextAlignment(NSTextAlignment::center);
        setNumberOfLines(1);
        setLineBreakMode(NSLineBreakMode::byTruncatingTail);
        setUserInteractionEnabled(false);
    }
};
} // namespace

UINavigationController::UINavigationController() = default;
UINavigationController::~UINavigationController() = default;

std::shared_ptr<UINavigationController> UINavigationController::rootViewController(
    std::shared_ptr<UIViewController> root) {
    auto navigation = std::make_shared<UINavigationController>();
    // The view isn't loaded yet, so this push only adds the child; loadView() puts the root's view
    // in place later.
    navigation->pushViewController(root, false);
    return navigation;
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<UINavigationBar>();
        bar_->setBackgroundColor(UIColor::white(0.97, 1));
    }
    return bar_;
}

std::shared_ptr<UIView> UINavigationController::loadView() {
    auto container = std::make_shared<UIView>(UIScreen::main().bounds());
    // Added first so that it lies under the bar and its extension. The container may be loaded
    // with an empty stack, and then holds only those two.
    if (auto top = topViewController()) container->addSubview(top->view());
    // The bar's colour reaches up under the status bar.
    barExtension_ = std::make_shared<UIView>();
    barExtension_->setBackgroundColor(UIColor::white(0.97, 1));
    barExtension_->setUserInteractionEnabled(false);
    container->addSubview(barExtension_);
    container->addSubview(navigationBar());
    return container;
}

// Only the top of the stack takes part in appearance calls, and a top whose view is not loaded is
// left out rather than loaded.
std::vector<std::shared_ptr<UIViewController>> UINavigationController::visibleChildren() const {
    if (auto top = topViewController(); top && top->isViewLoaded()) return {top};
    return {};
}

void UINavigationController::viewWillLayoutSubviews() {
    auto container = view();
    auto bar = navigationBar();
    CGRect bounds = container->bounds();
    CGFloat top = container->safeAreaInsets().top;
    bar->setHidden(navigationBarHidden_);
    // The frame is set before update(), because update() may lay out the buttons at once from the
    // bar's bounds.
    bar->setFrame(CGRect(0, top, bounds.width(), UINavigationBar::height));
    bar->update(*this);
    barExtension_->setHidden(navigationBarHidden_);
    barExtension_->setFrame(CGRect(0, 0, bounds.width(), top));
    // With a top inset of 20 the content starts at 20 plus the bar's height. With the bar hidden
    // it starts at 0, so it runs up under the status bar.
    CGFloat contentTop = navigationBarHidden_ ? 0 : top + UINavigationBar::height;
    if (auto controller = topViewController())
        controller->view()->setFrame(CGRect(0, contentTop, bounds.width(), bounds.height() - contentTop));
    container->bringSubviewToFront(barExtension_);
    container->bringSubviewToFront(bar);
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    navigationBarHidden_ = hidden;
    if (isViewLoaded()) view()->setNeedsLayout();
}

// Swaps the views at once; `animated` is only passed on to the callbacks. Before the container's
// view is loaded there is nothing to swap, as loadView() takes the top at that time.
void UINavigationController::show(const std::shared_ptr<UIViewController>& from,
                                  const std::shared_ptr<UIViewController>& to, bool animated) {
    if (from == to) return;
    if (!isViewLoaded()) return;
    bool appearing = isAppearing();
    // The order is: old will disappear, views swapped, new will appear, old did disappear, new did
    // appear. Callbacks are sent only while this controller is itself appearing; otherwise its own
    // later transition reaches the new top through visibleChildren().
    if (appearing && from) from->beginAppearanceTransition(false, animated);
    if (from && from->isViewLoaded() && from->view()->superview().get() == view().get()) from->view()->removeFromSuperview();
    // Index 0 puts the new view beneath the bar and its extension.
    if (to) view()->insertSubview(to->view(), 0);
    if (appearing && to) to->beginAppearanceTransition(true, animated);
    if (appearing && from) from->endAppearanceTransition();
    if (appearing && to) to->endAppearanceTransition();
    view()->setNeedsLayout();
}

// Drops the controllers that are not in the new list, then takes out and adds again each listed
// one so the children end up in the given order. Going from A, B, C to C, A drops B, leaves A, C
// after the first round and C, A after the second. Those that stay get the move callbacks too.
void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers,
                                                bool animated) {
    auto oldTop = topViewController();
    auto old = children();
    for (auto& controller : old)
        if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end())
            controller->removeFromParent();
    for (auto& controller : controllers) {
        controller->removeFromParent();
        addChild(controller);
        controller->didMove(this);
    }
    show(oldTop, topViewController(), animated);
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    Runtime::precondition(controller != nullptr, "Can't push a missing view controller");
    if (std::dynamic_pointer_cast<UINavigationController>(controller))
        Runtime::fatalError("Pushing a navigation controller is not supported");
    auto current = children();
    if (std::find(current.begin(), current.end(), controller) != current.end())
        Runtime::fatalError("Pushing the same view controller instance more than once is not supported");
    auto oldTop = topViewController();
    // True during the appearance callbacks of show(), so the controller can tell being pushed from
    // being uncovered by a pop.
    controller->movingToParent_ = true;
    addChild(controller);
    show(oldTop, controller, animated);
    controller->movingToParent_ = false;
    controller->didMove(this);
}

// The root can't be popped: with one controller or none, this returns null. The swap comes before
// removal, so the top still has its parent during its disappearance callbacks.
std::shared_ptr<UIViewController> UINavigationController::popViewController(bool animated) {
    auto current = children();
    if (current.size() <= 1) return nullptr;
    auto top = current.back();
    top->movingFromParent_ = true;
    show(top, current[current.size() - 2], animated);
    top->willMove(nullptr);
    top->removeFromParent();
    top->movingFromParent_ = false;
    return top;
}

// Goes straight from the top to the root, so those between get move callbacks but no appearance
// callbacks from here. For A, B, C, D the result is B, C, D, lowest first.
std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewController(bool animated) {
    auto current = children();
    std::vector<std::shared_ptr<UIViewController>> removed;
    if (current.size() <= 1) return removed;
    show(current.back(), current.front(), animated);
    for (std::size_t i = 1; i < current.size(); ++i) {
        current[i]->willMove(nullptr);
        current[i]->removeFromParent();
        removed.push_back(current[i]);
    }
    return removed;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return children().empty() ? nullptr : children().back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (auto presented = presentedViewController()) return presented;
    return top;
}

void UINavigationBar::update(UINavigationController& controller) {
    auto top = controller.topViewController();
    // The title is drawn by its own label, placed around the buttons.
    const std::string title =
        top ? (top->navigationItem().title.empty() ? top->title() : top->navigationItem().title) : "";
    std::shared_ptr<BarTitleView> titleView;
    for (auto& sub : subviews())
        if (auto found = std::dynamic_pointer_cast<BarTitleView>(sub)) titleView = found;
    if (!titleView) {
        titleView = std::make_shared<BarTitleView>();
        addSubview(titleView);
    }
    if (titleView->text() != title) {
        titleView->setText(title);
        // Needed because the buttons may be unchanged, and then the early return below skips the
        // direct layout.
        setNeedsLayout();
    }
    // A key for what the buttons depend on. The stack size and the hidden flag are stored as
    // pointer values just to be compared, and are not dereferenced. A push from one controller to
    // two changes both the first and second entries, so the buttons are rebuilt.
    std::vector<const void*> shown{top.get(), reinterpret_cast<const void*>(controller.viewControllers().size())};
    if (top) {
        shown.push_back(top->navigationItem().leftBarButtonItem.get());
        shown.push_back(top->navigationItem().rightBarButtonItem.get());
        shown.push_back(reinterpret_cast<const void*>(top->navigationItem().hidesBackButton));
    }
    if (shown == shown_) return;
    shown_ = shown;
    // Walks a copy, since removing a subview changes the list being read.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(subviews()))
        if (sub != titleView) sub->removeFromSuperview();
    if (!top) return;
    // A strong pointer in the back button's action would make a cycle from the controller through
    // its bar and button back to itself, and none of them would be freed.
    std::weak_ptr<UIViewController> weakNav = std::static_pointer_cast<UIViewController>(controller.shared_from_this());
    auto& item = top->navigationItem();
    // The back button takes the left place when there is something to go back to; the left item
    // shows only at the root or when the back button is hidden.
    if (controller.viewControllers().size() > 1 && !item.hidesBackButton) {
        auto back = std::make_shared<BarButtonView>("Back", [weakNav] {
            if (auto nav = std::dynamic_pointer_cast<UINavigationController>(weakNav.lock())) nav->popViewController(true);
        });
        back->setAccessibilityIdentifier("navigation.back");
        addSubview(back);
    } else if (item.leftBarButtonItem) {
        auto left = item.leftBarButtonItem;
        addSubview(std::make_shared<BarButtonView>(left->title(), [left] { left->tap(); }));
    }
    if (auto right = item.rightBarButtonItem) {
        auto button = std::make_shared<BarButtonView>(right->title(), [right] { right->tap(); });
        // Tag 1 marks the right button, which layoutSubviews() places at the far edge and uses to
        // limit the title on that side.
        button->setTag(1);
        addSubview(button);
    }
    layoutSubviews();
}

void UINavigationBar::layoutSubviews() {
    CGRect b = bounds();
    std::shared_ptr<BarTitleView> titleView;
    // The room the title has: between the texts of the buttons, a gap from each.
    constexpr CGFloat edge = 8, gap = 8;
    // On a bar 375 wide, with texts 40 wide in both buttons, the button centres are at 44 and 331.
    // `left` becomes 44 + 20 + 8 = 72 and `right` becomes 331 - 20 - 8 = 303, which leaves the
    // title 231.
    CGFloat left = edge, right = b.width() - edge;
    for (auto& sub : subviews()) {
        if (auto found = std::dynamic_pointer_cast<BarTitleView>(sub)) {
            titleView = found;
            continue;
        }
        if (sub->tag() == 1) sub->setFrame(CGRect(b.width() - 80, 0, 72, b.height()));
        else sub->setFrame(CGRect(8, 0, 72, b.height()));
        if (auto button = std::dynamic_pointer_cast<BarButtonView>(sub)) {
            // The frame must be set first, as a text wider than the button counts only up to the
            // button's width.
            const CGFloat half = std::min(button->textWidth(), button->bounds().width()) / 2;
            if (sub->tag() == 1)
                right = std::min(right, button->frame().midX() - half - gap);
            else
                left = std::max(left, button->frame().midX() + half + gap);
        }
    }
    if (!titleView) return;
    // Centred on the bar; moved aside into the room when it would run under a
    // button's text; as wide as the room, cut, when even that is too narrow.
    const CGFloat room = std::max<CGFloat>(0, right - left);
    const CGFloat width = std::min(titleView->sizeThatFits({1e6, b.height()}).width, room);
    // With only a left text 60 wide on a bar 375 wide, `left` is 82. A title 250 wide would be
    // centred at 62.5, so it moves to 82. The outer max lets the left limit win if the two
    // conflict.
    const CGFloat x = std::max(left, std::min((b.width() - width) / 2, right - width));
    titleView->setFrame(CGRect(x, 0, width, b.height()));
}

} // namespace UIKit
