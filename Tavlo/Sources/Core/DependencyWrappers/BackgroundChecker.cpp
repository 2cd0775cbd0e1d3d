/*
 * Builds the live, idle and unimplemented forms of two small function tables: one tells whether
 * the application is in the background, the other brackets work with background tasks. The live
 * checker reads a flag shared by the whole process and kept current by two lifecycle observers,
 * which are set up on first use. The live scheduler forwards to the shared application.
 */
#include "Tavlo/Sources/Core/DependencyWrappers/BackgroundChecker.hpp"

#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Placeholder/Placeholder.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <atomic>
#include <memory>

namespace Tavlo {

namespace {
// The flag is atomic because a checker may be called on a different thread from the one that
// delivers the notifications. It starts as foreground and changes only when a notification
// arrives.
struct LifecycleState {
    std::atomic<bool> inBackground{false};
    std::shared_ptr<Foundation::NSObject> backgroundToken;
    std::shared_ptr<Foundation::NSObject> foregroundToken;
};

std::shared_ptr<LifecycleState> sharedLifecycleState() {
    // Built once, on the first call, so however many checkers are made there is one pair of
    // observers.
    static const std::shared_ptr<LifecycleState> state = [] {
        auto made = std::make_shared<LifecycleState>();
        auto& centre = Foundation::NotificationCenter::defaultCenter();
        // The state owns the observer tokens. A weak capture keeps the callbacks from owning the
        // state in turn.
        std::weak_ptr<LifecycleState> weak = made;
        made->backgroundToken = centre.addObserver("UIApplicationDidEnterBackgroundNotification", nullptr, nullptr,
                                                   [weak](const Foundation::Notification&) {
                                                       if (auto s = weak.lock()) s->inBackground = true;
                                                   });
        made->foregroundToken = centre.addObserver("UIApplicationWillEnterForegroundNotification", nullptr, nullptr,
                                                   [weak](const Foundation::Notification&) {
                                                       if (auto s = weak.lock()) s->inBackground = false;
                                                   });
        return made;
    }();
    return state;
}
} // namespace

BackgroundChecker BackgroundChecker::uiApplication() {
    auto state = sharedLifecycleState();
    return {[state] { return state->inBackground.load(); }};
}

BackgroundChecker BackgroundChecker::noop() {
    return {[] { return false; }};
}

BackgroundTaskScheduler BackgroundTaskScheduler::uiApplication() {
    auto application = UIKit::UIApplication::sharedObject();
    return {[application](std::optional<std::function<void()>> expirationHandler) {
                // A missing handler becomes an empty function. Moving is fine, since the optional
                // is this call's own copy.
                auto task = application->beginBackgroundTask(expirationHandler ? std::move(*expirationHandler)
                                                                               : std::function<void()>());
                return static_cast<UIBackgroundTaskIdentifier>(task);
            },
            [application](UIBackgroundTaskIdentifier identifier) {
                // The value 0 means that no task was granted, so there is nothing to end.
                if (identifier == UIBackgroundTaskInvalid) return;
                application->endBackgroundTask(static_cast<UIKit::UIApplication::BackgroundTaskIdentifier>(identifier));
            }};
}

BackgroundTaskScheduler BackgroundTaskScheduler::noop() {
    return {[](std::optional<std::function<void()>>) { return UIBackgroundTaskInvalid; },
            [](UIBackgroundTaskIdentifier) {}};
}

BackgroundChecker BackgroundChecker::unimplemented() {
    return {Placeholder::unimplemented("BackgroundChecker.isInBackground is unimplemented")};
}

BackgroundTaskScheduler BackgroundTaskScheduler::unimplemented() {
    return {Placeholder::unimplemented("BackgroundTaskScheduler.beginBackgroundTask is unimplemented"),
            Placeholder::unimplemented("BackgroundTaskScheduler.endBackgroundTask is unimplemented")};
}

} // namespace Tavlo
