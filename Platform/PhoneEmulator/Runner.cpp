/*
 * Plays the phone around an app: it sets up the shared screen, device and application, launches
 * the delegate, turns fingers into touches and gestures, and runs the main loop. Most entry points
 * do their work and then call settle(), which drains the main queue and lays out the windows until
 * no queued work ran. layout() first lets the interface follow the device's orientation, since a
 * turn changes the sizes and safe areas it uses. The counter changes_ tells runUntil() when
 * another layout or frame is worth doing. As the screen, device and application are shared
 * objects, the constructor takes them over and the destructor resets them.
 */
#include "Platform/PhoneEmulator/Runner.hpp"

#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/PhoneEmulator/LaunchMarks.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <algorithm>
#include <functional>
#include <map>

namespace UIKit {

namespace {
// `ended` counts too, because a tap can go there without passing through began, and it must still
// win over the other recognisers.
bool inProgress(UIGestureRecognizer::State state) {
    return state == UIGestureRecognizer::State::began || state == UIGestureRecognizer::State::changed ||
           state == UIGestureRecognizer::State::ended;
}

// One willing delegate is enough. Each is asked with its own recogniser first.
bool simultaneous(UIGestureRecognizer& a, UIGestureRecognizer& b) {
    if (auto d = a.delegate.lock(); d && d->shouldRecognizeSimultaneously(a, b)) return true;
    if (auto d = b.delegate.lock(); d && d->shouldRecognizeSimultaneously(b, a)) return true;
    return false;
}

// The interface turns against the device: a phone turned to its left shows
// its interface turned to the right.
UIInterfaceOrientation interfaceFor(UIDeviceOrientation device) {
    switch (device) {
    case UIDeviceOrientation::portrait: return UIInterfaceOrientation::portrait;
    case UIDeviceOrientation::portraitUpsideDown: return UIInterfaceOrientation::portraitUpsideDown;
    case UIDeviceOrientation::landscapeLeft: return UIInterfaceOrientation::landscapeRight;
    case UIDeviceOrientation::landscapeRight: return UIInterfaceOrientation::landscapeLeft;
    // Orientations with no interface counterpart, such as lying flat, give unknown, which
    // followOrientation() does not take as a turn.
    default: return UIInterfaceOrientation::unknown;
    }
}

UIDeviceOrientation deviceFor(UIInterfaceOrientation interface) {
    switch (interface) {
    case UIInterfaceOrientation::portraitUpsideDown: return UIDeviceOrientation::portraitUpsideDown;
    case UIInterfaceOrientation::landscapeRight: return UIDeviceOrientation::landscapeLeft;
    case UIInterfaceOrientation::landscapeLeft: return UIDeviceOrientation::landscapeRight;
    default: return UIDeviceOrientation::portrait;
    }
}

// The controller whose orientations count: the last one presented full
// screen over the root (by the root, its shown children or over those), else
// the root.
std::shared_ptr<UIViewController> fullScreenController(const std::shared_ptr<UIViewController>& root) {
    auto shown = root;
    // A std::function, so that the lambda can call itself. Children are visited before the
    // controller's own presentation, so a later find replaces an earlier one. A sheet does not
    // count itself but is still visited, so a full-screen controller presented over a sheet is
    // found. A controller being dismissed is left out with everything above it.
    std::function<void(const std::shared_ptr<UIViewController>&)> visit = [&](const std::shared_ptr<UIViewController>& c) {
        for (auto& child : c->children())
            if (child->isViewLoaded() && child->view()->window()) visit(child);
        auto presented = c->presentedViewController();
        if (!presented || presented->isBeingDismissed()) return;
        if (presented->modalPresentationStyle == UIModalPresentationStyle::fullScreen ||
            presented->modalPresentationStyle == UIModalPresentationStyle::overFullScreen)
            shown = presented;
        visit(presented);
    };
    visit(root);
    return shown;
}

// The touches of `touches` that lie in `view`'s subtree.
UITouches touchesWithin(const UITouches& touches, const UIView* view) {
    // Gives an empty list for a null view, which deliver() takes as nothing to send.
    UITouches within;
    for (auto& t : touches)
        if (auto v = t->view(); v && view && v->isDescendant(*view)) within.push_back(t);
    return within;
}
} // namespace

Runner::Runner(PhoneModel phone, Time time) : phone_(std::move(phone)), time_(time) {
    auto& screen = UIScreen::main();
    // Read before the screen is overwritten, so that the destructor can put the values back.
    savedScreen_ = screen.bounds();
    savedScale_ = screen.scale();
    screen.setBounds(CGRect(0, 0, phone_.screenSize.width, phone_.screenSize.height));
    screen.setScale(phone_.scale);
    screen.setNativeScale(phone_.scale);
    // The simulation is reset before the idiom and version are set, so that the phone's values are
    // the ones that remain.
    UIDevice::current().resetSimulation();
    UIDevice::current().setUserInterfaceIdiom(phone_.idiom);
    if (!phone_.systemVersion.empty()) UIDevice::current().setSystemVersion(phone_.systemVersion);
    UIApplication::shared().reset();
    if (time_ == Time::manual) Dispatch::MainClock::useManualTime();
    // A phone wider than it is high starts in landscape; a square one counts as portrait.
    // phone_.screenSize and phone_.safeArea belong to this starting orientation.
    startOrientation_ = phone_.screenSize.width > phone_.screenSize.height ? UIInterfaceOrientation::landscapeLeft
                                                                           : UIInterfaceOrientation::portrait;
    orientation_ = startOrientation_;
    // The orientation at the start is not a turn; only a later difference from it is.
    seenDeviceOrientation_ = UIDevice::current().orientation();
}

Runner::~Runner() {
    // Resigns while the application and its windows are still in place, before the resets below.
    if (auto responder = UIResponder::currentFirstResponder()) responder->resignFirstResponder();
    touches_.clear();
    recognizers_.clear();
    recognized_.clear();
    UIApplication::shared().reset();
    UIDevice::current().resetSimulation();
    if (time_ == Time::manual) Dispatch::MainClock::useRealTime();
    UIScreen::main().setBounds(savedScreen_);
    UIScreen::main().setScale(savedScale_);
    UIScreen::main().setNativeScale(savedScale_);
}

void Runner::postLifecycle(const char* notification) {
    Foundation::NotificationCenter::defaultCenter().post(notification, UIApplication::sharedObject());
}

// The delegate's answer is only returned: the app is made active even when it is false. The scene
// is connected before the delegate runs, so that the delegate finds it there.
bool Runner::launch(std::shared_ptr<UIApplicationDelegate> delegate, const UIApplicationDelegate::LaunchOptions& options) {
    auto& app = UIApplication::shared();
    auto scene = std::make_shared<UIWindowScene>();
    scene->setInterfaceOrientation(orientation_);
    scene->setActivationState(UIScene::ActivationState::foregroundInactive);
    app.connectScene(scene);
    app.setDelegate(delegate);
    app.setApplicationState(UIApplication::State::inactive);
    bool launched = true;
    LaunchMarks::mark(LaunchMarks::Step::launchBegan);
    if (delegate) {
        delegate->willFinishLaunching(app, options);
        launched = delegate->didFinishLaunching(app, options);
    }
    LaunchMarks::mark(LaunchMarks::Step::delegateFinished);
    Foundation::NotificationCenter::defaultCenter().post(UIApplication::didFinishLaunchingNotification,
                                                         UIApplication::sharedObject(), options);
    // Work queued during launching runs, and a first layout is done, while the app is still
    // inactive.
    settle();
    app.setApplicationState(UIApplication::State::active);
    scene->setActivationState(UIScene::ActivationState::foregroundActive);
    if (delegate) delegate->applicationDidBecomeActive(app);
    postLifecycle(UIApplication::didBecomeActiveNotification);
    settle();
    LaunchMarks::mark(LaunchMarks::Step::laidOut);
    return launched;
}

// The order hitTest() asks the windows in. With A (the key window), B and C listed in that order,
// A and B at level 0 and C at level 1, the result is C, A, B. Without a key window, B would come
// before A.
std::vector<std::shared_ptr<UIWindow>> Runner::visibleWindows() const {
    std::vector<std::shared_ptr<UIWindow>> windows;
    for (auto& w : UIWindow::allWindows())
        if (!w->isHidden()) windows.push_back(w);
    auto key = UIWindow::keyWindow();
    // Topmost first: higher levels, then the key window, then the later made.
    std::reverse(windows.begin(), windows.end());
    // The sort has to be stable, as windows of equal rank keep the reversed order from above.
    std::stable_sort(windows.begin(), windows.end(), [&](auto& a, auto& b) {
        if (a->windowLevel() != b->windowLevel()) return a->windowLevel() > b->windowLevel();
        return a == key && b != key;
    });
    return windows;
}

std::shared_ptr<UIWindow> Runner::keyWindow() const { return UIWindow::keyWindow(); }

void Runner::layout() {
    // Comes first, because a turn changes the safe area read on the next line and the frames laid
    // out below.
    followOrientation();
    const UIEdgeInsets insets = currentSafeArea();
    for (auto& window : UIWindow::allWindows()) {
        // Set only on a difference, so an unchanged safe area does not touch the windows at each
        // layout. Hidden windows get it too and have it ready when shown.
        if (window->screenSafeAreaInsets() != insets) window->setScreenSafeAreaInsets(insets);
        if (!window->isHidden()) window->layoutIfNeeded();
    }
}

bool Runner::landscape(UIInterfaceOrientation orientation) const {
    return orientation == UIInterfaceOrientation::landscapeLeft || orientation == UIInterfaceOrientation::landscapeRight;
}

CGSize Runner::screenSize() const {
    const CGSize start = phone_.screenSize;
    // Only a change between upright and sideways swaps the sides: a 390 x 844 phone started in
    // portrait gives 844 x 390 in either landscape, and 390 x 844 again upside down.
    return landscape(orientation_) == landscape(startOrientation_) ? start : CGSize{start.height, start.width};
}

UIEdgeInsets Runner::currentSafeArea() const {
    return landscape(orientation_) == landscape(startOrientation_) ? phone_.safeArea : phone_.turnedSafeArea;
}

// Decides between two cases. If the present orientation is no longer allowed, the interface must
// move, whether or not the device turned. If it is allowed, the interface moves only when the
// device has just turned to another allowed orientation and the controller agrees to rotate.
void Runner::followOrientation() {
    auto window = UIWindow::keyWindow();
    if (!window || window->isHidden() || !window->rootViewController()) return;
    const auto shown = fullScreenController(window->rootViewController());
    // An orientation has to be in both the application's mask and the shown controller's.
    const UIInterfaceOrientationMask allowed{
        UIApplication::shared().supportedInterfaceOrientations(window.get()).rawValue &
        shown->supportedInterfaceOrientations().rawValue};
    const UIDeviceOrientation device = UIDevice::current().orientation();
    const bool deviceTurned = device != seenDeviceOrientation_;
    // Noted before the returns below, so a turn that is refused now is not acted on later when the
    // masks widen. The return above, for want of a usable key window, leaves the turn to be seen
    // by a later call.
    seenDeviceOrientation_ = device;
    // When nothing suits both the app and the screen, the interface stays as it is.
    if (allowed.rawValue == 0) return;
    const UIInterfaceOrientation held = interfaceFor(device);
    UIInterfaceOrientation target = orientation_;
    // The way the device is held comes first, then the controller's preference, then the first
    // allowed one in the fixed list. shouldAutorotate() is not asked here.
    if (!allowed.contains(orientation_)) {
        const UIInterfaceOrientation preferred = shown->preferredInterfaceOrientationForPresentation();
        if (allowed.contains(held)) {
            target = held;
        } else if (allowed.contains(preferred)) {
            target = preferred;
        } else {
            for (auto candidate : {UIInterfaceOrientation::portrait, UIInterfaceOrientation::landscapeLeft,
                                   UIInterfaceOrientation::landscapeRight, UIInterfaceOrientation::portraitUpsideDown})
                if (allowed.contains(candidate)) {
                    target = candidate;
                    break;
                }
        }
    } else if (deviceTurned && held != UIInterfaceOrientation::unknown && held != orientation_ && allowed.contains(held) &&
               shown->shouldAutorotate()) {
        target = held;
    }
    if (target == orientation_) return;
    turn(target);
    // The person turns the phone the way the screen now shows.
    if (interfaceFor(UIDevice::current().orientation()) != target) {
        // Recorded before the device is changed, so the next layout does not take this as a turn
        // by the person.
        seenDeviceOrientation_ = deviceFor(target);
        UIDevice::current().setOrientation(seenDeviceOrientation_);
    }
}

void Runner::turn(UIInterfaceOrientation orientation) {
    // The old bounds are needed below to tell which windows filled the screen.
    const CGRect before = UIScreen::main().bounds();
    // Has to be set before screenSize() and currentSafeArea() are called, as both work from it.
    orientation_ = orientation;
    const CGSize size = screenSize();
    const CGRect after(0, 0, size.width, size.height);
    UIScreen::main().setBounds(after);
    for (auto& scene : UIApplication::shared().connectedScenes())
        if (auto windowScene = std::dynamic_pointer_cast<UIWindowScene>(scene)) windowScene->setInterfaceOrientation(orientation);
    const UIEdgeInsets insets = currentSafeArea();
    for (auto& window : UIWindow::allWindows()) {
        window->setScreenSafeAreaInsets(insets);
        // Windows that fill the screen turn with it; smaller ones keep their frames.
        if (window->frame() == before) window->resize(after);
    }
    ++changes_;
}

// Alternates queued work and layout, because either may give rise to the other. A layout follows
// even when nothing ran, so a call lays out at least once; work queued by that last layout waits
// for a later drain. The limit of 100 rounds keeps work that queues itself again from holding the
// loop forever.
void Runner::settle() {
    for (int round = 0; round < 100; ++round) {
        bool ran = Dispatch::MainLoop::drain() > 0;
        layout();
        if (!ran) break;
    }
    // Counted even when nothing ran, as callers have usually just changed something.
    ++changes_;
}

void Runner::touchesBegan(const std::vector<Finger>& fingers) { deliver(UITouch::Phase::began, fingers); }
void Runner::touchesMoved(const std::vector<Finger>& fingers) { deliver(UITouch::Phase::moved, fingers); }
void Runner::touchesEnded(const std::vector<Finger>& fingers) { deliver(UITouch::Phase::ended, fingers); }
void Runner::touchesCancelled(const std::vector<Finger>& fingers) { deliver(UITouch::Phase::cancelled, fingers); }

// Takes the first window, from the top, that offers a view, so a window that answers null lets the
// touch through to those below. The point becomes relative to the window: a finger at (50, 130)
// over a window at (0, 100) is tested at (50, 30).
Runner::Hit Runner::hitTest(CGPoint screenPoint) const {
    for (auto& window : visibleWindows()) {
        const CGRect frame = window->frame();
        const CGPoint point{screenPoint.x - frame.minX(), screenPoint.y - frame.minY()};
        if (auto view = window->hitTest(point, nullptr)) return {window, std::move(view), point};
    }
    return {};
}

// Brings one phase of some fingers to the app, in a fixed order: update the touches, tell the
// recognisers, settle which gestures win, tell the views, and forget the fingers that were lifted.
// Recognisers come before views so that a winning gesture can take the touches away from them.
void Runner::deliver(UITouch::Phase phase, const std::vector<Finger>& fingers) {
    // The hit test needs up-to-date frames.
    layout();
    double now = Dispatch::MainClock::seconds();
    UITouches changed;
    for (const auto& finger : fingers) {
        if (phase == UITouch::Phase::began) {
            // A finger that is already down cannot begin again; the repeated id is ignored.
            if (touches_.count(finger.id)) continue;
            auto [window, hit, point] = hitTest(finger.point);
            // A finger that hits no view is not recorded, so its later moves and its end find no
            // entry and are skipped.
            if (!hit) continue;
            auto touch = std::make_shared<UITouch>();
            touch->attach(window, hit);
            touch->update(UITouch::Phase::began, point, now);
            // The first finger down starts a new sequence, with nothing left over from the last
            // one.
            if (touches_.empty()) {
                recognizers_.clear();
                recognized_.clear();
                viewTouchesCancelled_ = false;
            }
            // A control keeps its own taps from the recognisers of the views around it.
            bool control = std::dynamic_pointer_cast<UIControl>(hit) != nullptr;
            for (auto v = hit; v; v = v->superview())
                for (auto& recognizer : v->gestureRecognizers()) {
                    if (!recognizer->isEnabled()) continue;
                    // Only taps on the views around are held back. A pan recogniser on a scrolling
                    // parent, for one, still gets touches that start on a button.
                    if (control && v != hit && std::dynamic_pointer_cast<UITapGestureRecognizer>(recognizer)) continue;
                    // A second finger may hit the same views, and a recogniser listed twice would
                    // get its touches twice.
                    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) == recognizers_.end())
                        recognizers_.push_back(recognizer);
                }
            touches_[finger.id] = {touch, hit};
            changed.push_back(touch);
        } else {
            auto it = touches_.find(finger.id);
            if (it == touches_.end()) continue;
            auto window = it->second.touch->window();
            // If the window is gone, the empty frame leaves the point in screen coordinates.
            CGRect frame = window ? window->frame() : CGRect();
            it->second.touch->update(phase, {finger.point.x - frame.minX(), finger.point.y - frame.minY()}, now);
            changed.push_back(it->second.touch);
        }
    }
    if (changed.empty()) return;
    // The event carries every finger that is down, while recognisers and views are handed only the
    // touches that changed. Lifted fingers are still among them, as they are erased only at the
    // end.
    UITouches all;
    for (auto& [id, active] : touches_) all.push_back(active.touch);
    UIEvent event(UIEvent::EventType::touches, UIEvent::EventSubtype::none, now, all);

    // Goes over a copy, so a handler that leads to a change of recognizers_ cannot break the loop.
    // They were gathered from the hit view outwards, so the deepest view's come first.
    for (auto& recognizer : std::vector<std::shared_ptr<UIGestureRecognizer>>(recognizers_)) {
        // Read at its turn, not beforehand, since an earlier recogniser in this loop may have
        // failed this one.
        auto state = recognizer->state();
        if (state == UIGestureRecognizer::State::failed || state == UIGestureRecognizer::State::cancelled) continue;
        if (!recognizer->isEnabled()) continue;
        UITouches mine = touchesWithin(changed, recognizer->view().get());
        if (mine.empty()) continue;
        switch (phase) {
        case UITouch::Phase::began: recognizer->touchesBegan(mine, event); break;
        case UITouch::Phase::moved:
        case UITouch::Phase::stationary: recognizer->touchesMoved(mine, event); break;
        case UITouch::Phase::ended: recognizer->touchesEnded(mine, event); break;
        case UITouch::Phase::cancelled: recognizer->touchesCancelled(mine, event); break;
        }
        // A gesture that ends with these touches (a tap) fails the others
        // before they see them, the deepest view's first: a tap on a view
        // within a view that has its own tap recogniser is that view's alone.
        if (phase == UITouch::Phase::ended) settleGestures(event);
    }
    // For the other phases the recognisers have all had their touches before a winner is settled.
    settleGestures(event);

    // Once a gesture has taken the touches, the views have had touchesCancelled() and hear nothing
    // more until the next sequence.
    if (!viewTouchesCancelled_) {
        // Groups the touches so that a view gets one call with all its changed touches. The shared
        // pointer keeps the view alive if a handler removes it.
        std::map<UIView*, std::pair<std::shared_ptr<UIView>, UITouches>> byView;
        for (auto& t : changed)
            if (auto v = t->view()) {
                auto& entry = byView[v.get()];
                entry.first = v;
                entry.second.push_back(t);
            }
        for (auto& [raw, entry] : byView) {
            switch (phase) {
            case UITouch::Phase::began: entry.first->touchesBegan(entry.second, &event); break;
            case UITouch::Phase::moved:
            case UITouch::Phase::stationary: entry.first->touchesMoved(entry.second, &event); break;
            case UITouch::Phase::ended: entry.first->touchesEnded(entry.second, &event); break;
            case UITouch::Phase::cancelled: entry.first->touchesCancelled(entry.second, &event); break;
            }
        }
    }
    if (phase == UITouch::Phase::ended || phase == UITouch::Phase::cancelled) {
        // Only now, after the handlers have run, so that they still saw the lifted fingers in the
        // event.
        for (const auto& finger : fingers) touches_.erase(finger.id);
        endSequenceIfDone();
    }
    settle();
}

// Lets recognisers that have newly recognised rule out the others, and takes the touches from the
// views where the recogniser asks for it. deliver() calls it as touches change, and advance() as
// time passes.
void Runner::settleGestures(const UIEvent& event) {
    for (auto& recognizer : std::vector<std::shared_ptr<UIGestureRecognizer>>(recognizers_)) {
        if (!inProgress(recognizer->state())) continue;
        // A recogniser goes through this once in a sequence; its later changes do not fail others
        // or cancel touches again.
        if (std::find(recognized_.begin(), recognized_.end(), recognizer) != recognized_.end()) continue;
        recognized_.push_back(recognizer);
        // Only recognisers still undecided are failed. One that has already begun carries on
        // beside this one.
        for (auto& other : recognizers_)
            if (other != recognizer && other->state() == UIGestureRecognizer::State::possible &&
                !simultaneous(*recognizer, *other))
                other->failBecauseOtherRecognized();
        if (recognizer->cancelsTouchesInView && !viewTouchesCancelled_) {
            // Set before the views are called, so touches are cancelled once even if several
            // gestures win.
            viewTouchesCancelled_ = true;
            std::map<UIView*, std::pair<std::shared_ptr<UIView>, UITouches>> byView;
            // Takes the touches of all fingers down, not only those that just changed, because
            // none of them will reach the views from here on.
            for (auto& [id, active] : touches_) {
                auto& entry = byView[active.view.get()];
                entry.first = active.view;
                entry.second.push_back(active.touch);
            }
            for (auto& [raw, entry] : byView) entry.first->touchesCancelled(entry.second, &event);
        }
    }
}

void Runner::endSequenceIfDone() {
    // While one finger stays down the sequence goes on, and the recognisers keep their state for
    // it.
    if (!touches_.empty()) return;
    for (auto& recognizer : recognizers_) recognizer->reset();
    recognizers_.clear();
    recognized_.clear();
    viewTouchesCancelled_ = false;
}

bool Runner::typeText(const std::string& text) {
    auto responder = UIResponder::currentFirstResponder();
    // The cast also gives null when there is no first responder, so both cases return false
    // without settling.
    auto* input = dynamic_cast<UIKeyInput*>(responder.get());
    if (input == nullptr) return false;
    input->insertText(text);
    settle();
    return true;
}

bool Runner::deleteBackward() {
    auto responder = UIResponder::currentFirstResponder();
    auto* input = dynamic_cast<UIKeyInput*>(responder.get());
    if (input == nullptr) return false;
    input->deleteBackward();
    settle();
    return true;
}

void Runner::shake() {
    double now = Dispatch::MainClock::seconds();
    UIEvent event(UIEvent::EventType::motion, UIEvent::EventSubtype::motionShake, now);
    std::shared_ptr<UIResponder> target = UIResponder::currentFirstResponder();
    auto key = keyWindow();
    // The first responder gets the shake only if it is a view in the key window. Otherwise, even
    // for a responder that is not a view, it goes to the key window, and without one nothing is
    // sent.
    if (auto view = std::dynamic_pointer_cast<UIView>(target); !view || !key || view->window() != key) target = key;
    if (!target) return;
    target->motionBegan(UIEvent::EventSubtype::motionShake, &event);
    target->motionEnded(UIEvent::EventSubtype::motionShake, &event);
    settle();
}

// Does nothing when already in the background, so the delegate is not told twice. In both steps
// the delegate hears before the notification is posted, and the state changes between resigning
// and entering the background.
void Runner::enterBackground() {
    auto& app = UIApplication::shared();
    if (app.applicationState() == UIApplication::State::background) return;
    auto delegate = app.delegate();
    if (delegate) delegate->applicationWillResignActive(app);
    postLifecycle(UIApplication::willResignActiveNotification);
    app.setApplicationState(UIApplication::State::background);
    for (auto& scene : app.connectedScenes()) scene->setActivationState(UIScene::ActivationState::background);
    if (delegate) delegate->applicationDidEnterBackground(app);
    postLifecycle(UIApplication::didEnterBackgroundNotification);
    settle();
}

void Runner::enterForeground() {
    auto& app = UIApplication::shared();
    // Guards against a call without an earlier enterBackground().
    if (app.applicationState() != UIApplication::State::background) return;
    auto delegate = app.delegate();
    // The application's state is still background while these handlers run.
    if (delegate) delegate->applicationWillEnterForeground(app);
    postLifecycle(UIApplication::willEnterForegroundNotification);
    // Passes through inactive on the way to active, for the application and its scenes alike, and
    // only then reports that the app became active.
    app.setApplicationState(UIApplication::State::inactive);
    for (auto& scene : app.connectedScenes()) scene->setActivationState(UIScene::ActivationState::foregroundInactive);
    app.setApplicationState(UIApplication::State::active);
    for (auto& scene : app.connectedScenes()) scene->setActivationState(UIScene::ActivationState::foregroundActive);
    if (delegate) delegate->applicationDidBecomeActive(app);
    postLifecycle(UIApplication::didBecomeActiveNotification);
    settle();
}

void Runner::memoryWarning() {
    auto& app = UIApplication::shared();
    if (auto delegate = app.delegate()) delegate->applicationDidReceiveMemoryWarning(app);
    postLifecycle(UIApplication::didReceiveMemoryWarningNotification);
    // Lets work queued by the handlers run before returning, so that what it frees is gone when
    // the caller goes on to release memory.
    settle();
}

void Runner::localeChanged() {
    Foundation::NotificationCenter::defaultCenter().post(UIApplication::currentLocaleDidChangeNotification);
    settle();
}

bool Runner::openURL(const Foundation::URL& url, const UIApplicationDelegate::OpenURLOptions& options) {
    auto& app = UIApplication::shared();
    bool handled = false;
    // Without a delegate the URL counts as not handled.
    if (auto delegate = app.delegate()) handled = delegate->open(app, url, options);
    settle();
    return handled;
}

bool Runner::continueUserActivity(const NSUserActivity& activity) {
    auto& app = UIApplication::shared();
    bool handled = false;
    if (auto delegate = app.delegate()) handled = delegate->continueUserActivity(app, activity);
    settle();
    return handled;
}

void Runner::advance(double seconds) {
    if (time_ == Time::manual) {
        Dispatch::MainClock::advance(seconds);
        // With fingers held still, time alone may let a gesture recognise, such as a long press.
        // No touch event would then settle it, so it is done here, before the queued work and
        // layout.
        if (!touches_.empty()) {
            UITouches all;
            for (auto& [id, active] : touches_) all.push_back(active.touch);
            settleGestures(UIEvent(UIEvent::EventType::touches, UIEvent::EventSubtype::none,
                                   Dispatch::MainClock::seconds(), all));
        }
        settle();
    } else {
        // Real time cannot be moved, so the loop runs until the seconds have passed or the runner
        // is stopped.
        runUntil([] { return false; }, seconds);
    }
}

// Runs the main loop until done() holds, the timeout passes or the runner is stopped, and returns
// what done() says at that point. With manual time it settles once and asks once, whatever the
// timeout.
bool Runner::runUntil(const std::function<bool()>& done, double timeout) {
    if (time_ == Time::manual) {
        // Manual time does not pass by waiting.
        settle();
        return done();
    }
    auto deadline = Dispatch::DispatchTime::now() + timeout;
    // Layout and the frame observer run only after something that may have
    // changed the screen: an idle app sleeps until work comes or the step
    // ends (a short one while a frame waits to be drawn).
    std::uint64_t laidOut = ~std::uint64_t(0);
    for (;;) {
        if (changes_.load() != laidOut) {
            // Taken before the layout, so a change made during it brings another layout in the
            // next round. The starting value, the largest 64-bit number, makes the first round lay
            // out.
            laidOut = changes_.load();
            layout();
        }
        std::optional<double> frameDue;
        if (frameObserver_ && changes_.load() != observedChanges_) {
            const std::uint64_t seen = changes_.load();
            // No value means the observer is finished with this state of the screen. A number is
            // the seconds until the frame is due, and observedChanges_ is then left alone so that
            // the observer is asked again.
            frameDue = frameObserver_();
            if (!frameDue) observedChanges_ = seen;
        }
        if (done()) return true;
        auto now = Dispatch::DispatchTime::now();
        if (!(now < deadline) || stopped_) return done();
        // A frame due in 0.01 s shortens the sleep to that, one due in 0.2 s is cut to 0.05 s, and
        // a negative value becomes 0. The deadline shortens the step further when it is nearer.
        auto step = now + (frameDue ? std::clamp(*frameDue, 0.0, 0.05) : 0.05);
        if (Dispatch::MainLoop::runOnce(step < deadline ? step : deadline)) {
            // Runs whatever else is queued before the next layout, so that one layout serves it
            // together.
            Dispatch::MainLoop::drain();
            ++changes_;
        }
        // Called after idle steps too, so about every 0.05 s when nothing happens.
        if (stepObserver_) stepObserver_();
    }
}

// Settles, then waits or moves the clock as long as delayed work falls before the deadline. It
// returns early once none does, without using up the rest of the time.
void Runner::runWorkDueWithin(double seconds) {
    const auto deadline = Dispatch::DispatchTime::now() + seconds;
    auto noneDueSoon = [&deadline] {
        // Work due exactly at the deadline does not count as due within the time.
        const auto next = Dispatch::MainClock::nextDelayedWork();
        return !next || !(*next < deadline);
    };
    for (;;) {
        settle();
        // The deadline is in nanoseconds and the main clock in seconds, hence the division.
        const double left = static_cast<double>(deadline.uptimeNanoseconds) / 1e9 - Dispatch::MainClock::seconds();
        if (noneDueSoon() || left <= 0) return;
        if (time_ == Time::manual) {
            // Jumps over all the time left in one go; the settle() at the top of the next round
            // runs what fell due.
            Dispatch::MainClock::advance(left);
            continue;
        }
        // Work that falls due moves to the main queue, where settle() runs it.
        runUntil(noneDueSoon, left);
    }
}

void Runner::run() {
    // A flag left set by an earlier stop would end the loop before its first step. The hour given
    // to runUntil() is no limit on the run, as the loop just starts another.
    stopped_ = false;
    while (!stopped_) runUntil([] { return false; }, 3600);
}

} // namespace UIKit
