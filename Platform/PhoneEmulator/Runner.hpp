#pragma once

#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

class UIWindow;
class UIView;
class UIGestureRecognizer;

// The phone being played: screen size in points, scale, the screen's safe
// area, idiom and operating-system version. The size and the safe area are
// those of the phone as it is held at the start (portrait when taller than
// wide, landscape otherwise).
struct PhoneModel {
    CGSize screenSize{390, 844};
    CGFloat scale = 3;
    UIEdgeInsets safeArea{47, 0, 34, 0};
    UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::phone;
    // Empty: the setting (or the default) stays.
    std::string systemVersion;
    // The safe area once the phone is turned a quarter from how it starts.
    UIEdgeInsets turnedSafeArea{0, 47, 21, 47};

    static PhoneModel standard() { return {}; }
};

// Plays the phone for an app: sets up the screen and the application,
// launches the app delegate as the system would, runs the main loop and
// delivers the events it is given (touches, text, shake, background and
// foreground, URLs). It turns the interface between portrait and landscape
// as a person holding the phone would: to an orientation the controller shown
// full screen and the app's delegate both allow when the current one is not,
// and to the device's orientation when it changes and that controller agrees.
// Under manual time (for tests) the main loop's clock moves
// only through advance(); under real time run() or runFor() drive it. One
// runner at a time, on the main thread; it puts the application and the main
// clock back as they were when destroyed.
class Runner {
public:
    enum class Time { manual, real };

    explicit Runner(PhoneModel phone = PhoneModel::standard(), Time time = Time::manual);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    const PhoneModel& phone() const { return phone_; }
    // The screen in points as the interface is turned now, and that orientation.
    CGSize screenSize() const;
    UIInterfaceOrientation interfaceOrientation() const { return orientation_; }

    // Connects a window scene, makes the delegate the application's, calls
    // will- and did-finish-launching (posting the launch notification), then
    // makes the app active (did-become-active) and lays out. Gives the
    // delegate's did-finish-launching answer.
    bool launch(std::shared_ptr<UIApplicationDelegate> delegate, const UIApplicationDelegate::LaunchOptions& options = {});

    // Touches at points of the screen (in points), one id per finger.
    struct Finger {
        int id;
        CGPoint point;
    };
    void touchesBegan(const std::vector<Finger>& fingers);
    void touchesMoved(const std::vector<Finger>& fingers);
    void touchesEnded(const std::vector<Finger>& fingers);
    void touchesCancelled(const std::vector<Finger>& fingers);

    // Typed text goes to the first responder when it takes text; false when none does.
    bool typeText(const std::string& text);
    bool pressReturn() { return typeText("\n"); }
    bool deleteBackward();

    // A shake: motion began and ended, to the first responder (the key window
    // when there is none), passed along the responder chain.
    void shake();
    // The app goes to the background and comes back, with the delegate's
    // calls and the notifications in the system's order.
    void enterBackground();
    void enterForeground();
    void memoryWarning();
    void localeChanged();
    // A link handed to the app; gives the delegate's answer.
    bool openURL(const Foundation::URL& url, const UIApplicationDelegate::OpenURLOptions& options = {});
    bool continueUserActivity(const NSUserActivity& activity);

    // Time. Under manual time advance() moves the main clock (running what
    // falls due); under real time it runs the main loop for that long.
    void advance(double seconds);
    // Runs ready main-queue work and lays out.
    void settle();
    // Lays out every visible window.
    void layout();

    // Real time: runs the main loop until `done` holds or `timeout` seconds
    // pass (whether it holds); run() goes on until stop() is called.
    bool runUntil(const std::function<bool()>& done, double timeout);
    // Real time: runs the main-queue work that is ready or falls due within
    // `seconds` (what the app scheduled a moment ahead), returning as soon as
    // no more falls due that soon.
    void runWorkDueWithin(double seconds);
    void run();
    void stop() { stopped_ = true; }

    // The visible windows, topmost first.
    std::vector<std::shared_ptr<UIWindow>> visibleWindows() const;
    // The view a touch at a point of the screen lands on, with its window and
    // the point in that window (the first visible window, topmost first,
    // whose hit-testing answers); no view when none does.
    struct Hit {
        std::shared_ptr<UIWindow> window;
        std::shared_ptr<UIView> view;
        CGPoint point;
    };
    Hit hitTest(CGPoint screenPoint) const;
    std::shared_ptr<UIWindow> keyWindow() const;
    // Grows whenever an event or main-queue work may have changed the screen.
    std::uint64_t changeCount() const { return changes_.load(); }
    // Real time: called on the main thread after a step of the main loop
    // that may have changed the screen, once it is laid out. It answers
    // nothing when it took the screen; else the seconds until it can (the
    // next refresh), when it is asked again unless a step comes first.
    using FrameObserver = std::function<std::optional<double>()>;
    void setFrameObserver(FrameObserver observer) { frameObserver_ = std::move(observer); }
    // Real time: called on the main thread after every step of the main loop
    // (the system's own checks between the app's work, such as its memory use).
    void setStepObserver(std::function<void()> observer) { stepObserver_ = std::move(observer); }

private:
    struct Active {
        std::shared_ptr<UITouch> touch;
        std::shared_ptr<UIView> view;
    };
    void deliver(UITouch::Phase phase, const std::vector<Finger>& fingers);
    void settleGestures(const UIEvent& event);
    void endSequenceIfDone();
    void postLifecycle(const char* notification);
    // Turns the interface when the controller on screen or the device asks.
    void followOrientation();
    void turn(UIInterfaceOrientation orientation);
    bool landscape(UIInterfaceOrientation orientation) const;
    UIEdgeInsets currentSafeArea() const;

    PhoneModel phone_;
    Time time_;
    std::map<int, Active> touches_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognized_;
    bool viewTouchesCancelled_ = false;
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<bool> stopped_{false};
    FrameObserver frameObserver_;
    std::function<void()> stepObserver_;
    std::uint64_t observedChanges_ = ~std::uint64_t(0);
    CGRect savedScreen_;
    CGFloat savedScale_;
    // How the interface is turned, and how the phone was turned when last looked at.
    UIInterfaceOrientation orientation_ = UIInterfaceOrientation::portrait;
    UIInterfaceOrientation startOrientation_ = UIInterfaceOrientation::portrait;
    UIDeviceOrientation seenDeviceOrientation_ = UIDeviceOrientation::portrait;
};

} // namespace UIKit
